// Recording benchmark and tool.
//   burnbench [--tao|--sao|--raw] [--simulate] [--close open|session|disc] [--speed N] [--load N] [--span MB]
//             [--wait-before-write] DISC SOURCE...
// Records the sources onto the simulated recorder holding the disc file DISC (made by simdrive new)
// through the program's own road: the job tree of the recording job and the recording engine. A folder
// becomes a data-disc track (ISO 9660 with Joliet, through the document's data-disc job, read on the fly),
// a disc image (.q9d) its tracks (through the document's disc image job, as a dropped image), any other
// file a track of the track image job, as a dropped track file (a WAVE file of CD audio, 16-bit stereo at
// 44.1 kHz, an audio track; an ISO image or sectors a data track). --speed N sets the write speed to N times the
// medium's base speed and lets the simulated recorder write in real time (its buffer drains at that
// speed); without it the recorder takes every write at once. --load N runs N threads of competing file
// reads (the files of the source folders, dropped from the page cache after each read) while it records.
// Prints the blocks written, blocks per second, the lowest levels of the engine's read-ahead ring and of the
// drive's buffer once they were full, the underruns and whether the writer thread had its real-time class.
// Prompts get the answer OK gives and are printed; a source that cannot be taken is named and fails the run.
// Exit code 0 recorded, 1 failed (nothing recorded, or recorded with a source that could not be read whole),
// 2 usage.
// --span MB makes the folder a spanned set ("Layerlap Data CD") for discs of MB megabytes: one track per
// disc, and at each new-disc question the recorder gets the blank disc file DISC.2, DISC.3, ... (copies of
// the blank DISC made before the write).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AddSources.h"
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AppState.h"
#include "CCDJobFSys.h"
#include "CDJobFullImage.h"
#include "CDJobRAW.h"
#include "FilePlace.h"
#include "FsEntry.h"
#include "HostCallbacks.h"
#include "HostDiscCallbacks.h"
#include "MessageService.h"
#include "PrintAnswered.h"
#include "PrintReportLog.h"
#include "ProjectTypes.h"
#include "RecorderJob.h"
#include "RecorderJobHooks.h"
#include "RecorderList.h"
#include "RecordingJobs.h"
#include "OutputFile.h"
#include "support/ScopedRunFolder.h"
#include "ScsiBus.h"
#include "SimRecorder.h"
#include "SpeedCodes.h"
#include "TessaroDoc.h"
#include "UnattendedAnswers.h"
#include "WriteJob.h"
#include "WriteRing.h"
#include "WriterPriority.h"

namespace {

constexpr const char* kUsage =
    "usage: burnbench [--tao|--sao|--raw] [--simulate] [--close open|session|disc] [--speed N] [--load N] "
    "[--span MB] [--wait-before-write] DISC SOURCE...\n";

constexpr const char* kHelp =
    "Records the sources onto the simulated recorder holding DISC (made by simdrive new) through the\n"
    "program's recording job and engine. A folder becomes a data track, a disc image (.q9d) its tracks,\n"
    "any other file a track of its own as the track image job takes it: a WAVE file of CD audio (16-bit\n"
    "stereo, 44.1 kHz) an audio track, an ISO image or a file of CD sectors a data track.\n"
    "  --tao            track at once (the default)\n"
    "  --sao            session at once, from a cue sheet\n"
    "  --raw            session at once written raw, with subchannel\n"
    "  --simulate       a test write first, then the write\n"
    "  --close WHAT     open: leave the session open; session: close it (the default); disc: finalize\n"
    "  --speed N        write at N times the medium's base speed (1 to 4, or even up to 60), in real time\n"
    "                   through the drive's buffer (without it every write is taken at once)\n"
    "  --load N         N threads of competing file reads while it records (1 to 64)\n"
    "  --span MB        the folder as a spanned set for discs of MB megabytes (12 or more); new discs are\n"
    "                   DISC.2, DISC.3, ...\n"
    "  --wait-before-write  prints \"tracks ready\" and waits for a line on standard input before the write\n"
    "Prints the blocks written and their rate, the lowest levels of the read-ahead ring and the drive's\n"
    "buffer, the underruns and whether the writer thread had its real-time class. Exit code 0 recorded,\n"
    "1 failed (nothing recorded, or a source could not be read whole), 2 usage.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Threads that read the files of the source folders over and over, each file dropped from the page cache
// once read, so that the recording's own reads compete with them.
class CompetingReads {
 public:
  CompetingReads(int threads, const std::vector<std::string>& folders) {
    std::error_code ec;
    for (const std::string& folder : folders)
      for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) files_.push_back(it->path().string());
    if (files_.empty()) return;
    for (int k = 0; k < threads; ++k) threads_.emplace_back([this, k, threads] { Run(size_t(k), size_t(threads)); });
  }
  ~CompetingReads() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }
  uint64_t Bytes() const { return bytes_; }

 private:
  void Run(size_t thread, size_t threads) {
    std::vector<char> buffer(1 << 20);
    for (size_t k = thread * files_.size() / threads; !stop_; ++k) {
      const int fd = open(files_[k % files_.size()].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      for (ssize_t n; !stop_ && (n = read(fd, buffer.data(), buffer.size())) > 0;) bytes_ += uint64_t(n);
      posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      close(fd);
    }
  }
  std::vector<std::string> files_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> bytes_{0};
};

// A track file (a WAVE file of CD audio, an ISO image, raw or cooked sectors) through the program's track
// image job, as a drop of the file makes it; false with the job's own refusal when it is no track.
bool AddTrackFile(const std::string& path, DWORD request, std::vector<ZEB_TRACKINFO>& table,
                  const ScriptedMessageService& messages, std::string& reason) {
  auto* job = static_cast<CCDJobRAW*>(CreateJob(FindProjectType("RAW"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW));
  const size_t shown = messages.Shown().size();
  if (job) job->TakeDroppedFile(path, 0);  // without a track table to check its place against: FALSE, but taken
  if (!job || job->GetPath() != path || (job->PrepareBuild(request) & 0x1)) {
    reason = messages.Shown().size() > shown ? messages.Shown().back().text : "not a track file";
    return false;
  }
  ZEB_TRACKINFO t;
  InitTrackRecord(&t);
  t.dwRequest = request;
  if (job->GetTracks(&t, int(table.size()) + 1) != 1) {
    reason = "not a track file";
    return false;
  }
  t.wSize = sizeof t;
  t.pJob = job;
  t.dwTableIndex = DWORD(table.size());
  table.push_back(t);
  return true;
}

// The tracks of a disc image through the program's disc image job, as a drop of the file makes it; false
// (with the reason) when the image cannot be taken.
bool AddImageTracks(const std::string& path, DWORD request, std::vector<ZEB_TRACKINFO>& table, std::string& reason) {
  auto* job = static_cast<CCDJobFullImage*>(
      CreateJob(FindProjectType("CDIMG"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW));
  // The job's own refusal where it gave one (the image is opened again as its tracks are read): the reason.
  const auto refusal = [&](const char* otherwise) {
    reason = job && !job->GetRefusal().empty() ? job->GetRefusal() : otherwise;
    for (size_t at; (at = reason.find("\n\n")) != std::string::npos;) reason.replace(at, 2, ": ");
    for (size_t at; (at = reason.find_first_of("\r\n")) != std::string::npos;) reason[at] = ' ';
    return false;
  };
  if (!job || !job->TakeDroppedImage(path, 0) || (job->PrepareBuild(request) & 0x1))
    return refusal("not a readable disc image");
  const int count = job->GetTracks(nullptr, int(table.size()) + 1);
  if (count < 1) return refusal("the image holds no track");
  std::vector<ZEB_TRACKINFO> records(static_cast<size_t>(count));
  for (ZEB_TRACKINFO& r : records) {
    InitTrackRecord(&r);
    r.dwRequest = request;
  }
  if (job->GetTracks(records.data(), int(table.size()) + 1) != count) {
    reason = "the image's tracks cannot be read";
    return false;
  }
  for (ZEB_TRACKINFO& r : records) {
    r.wSize = sizeof r;
    r.pJob = job;
    r.dwTableIndex = DWORD(table.size());
    table.push_back(r);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  DWORD options = 0;
  int finalizeMode = 1;
  int speed = 0;
  bool raw = false;
  int spanMb = 0;
  int load = 0;
  bool waitBeforeWrite = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--tao") options &= ~DWORD(DISCOPT_DAO);
    else if (a == "--sao") options |= DISCOPT_DAO;
    else if (a == "--raw") raw = true;
    else if (a == "--simulate") options |= DISCOPT_TSTWR;
    else if (a == "--wait-before-write") waitBeforeWrite = true;
    else if (a == "--close" && i + 1 < argc) {
      const std::string c = argv[++i];
      if (c == "open") finalizeMode = 2;
      else if (c == "session") finalizeMode = 1;
      else if (c == "disc") finalizeMode = 0;
      else return Usage();
    } else if (a == "--span" && i + 1 < argc) {
      spanMb = std::atoi(argv[++i]);
      if (spanMb < 12) return Usage();
    } else if (a == "--load" && i + 1 < argc) {
      load = std::atoi(argv[++i]);
      if (load < 1 || load > 64) return Usage();
    } else if (a == "--speed" && i + 1 < argc) {
      speed = std::atoi(argv[++i]);
      if (!SpeedCodeOf(speed)) return Usage();
    } else {
      return Usage();
    }
  }
  if (argc - i < 2) return Usage();
  if (raw) options |= DISCOPT_DAO;  // raw writing is a way of writing a disc at once
  const std::string disc = argv[i++];
  const std::string work = fileplace::FolderOf(disc);
  static ScopedRunFolder config("burnbench-config", work);
  if (!config.Use()) {
    std::fprintf(stderr, "burnbench: cannot write beside %s\n", disc.c_str());
    return 1;
  }
  GetAppState().startingUp = false;
  AppSettingKeys();
  CAppSettings& settings = GetAppSettings();
  settings.m_isoNames = 2;
  settings.m_generateJoliet = TRUE;
  settings.m_finalizeMode = finalizeMode;
  settings.m_speed = speed ? int(SpeedCodeOf(speed)) : -1;
  ScopedScriptedMessages messages;
  UnattendedAnswers answers;
  RegisterFSysJobMaker();
  RegisterRecordingJobs();  // the disc image job
  // The data disc asks the recorder for the disc, as in the program: a session goes where the disc ends.
  RegisterHostDiscCallbacks();
  SetHostCallbacks(GetZebCallbacks());

  auto recorder = std::make_shared<simrec::SimRecorder>();
  std::string error;
  if (!recorder->Load(disc, error)) {
    std::fprintf(stderr, "burnbench: %s\n", error.c_str());
    return 1;
  }
  recorder->SetRealTime(speed > 0);
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ForgetRecorderList();
  settings.m_recorderIds = {0};
  settings.m_recorderCount = 1;
  if (!RefreshRecorderList(TRUE) || !GetRecorderList()) {
    std::fprintf(stderr, "burnbench: the simulated recorder is not listed\n");
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  CTessaroDoc doc;
  std::vector<ZEB_TRACKINFO> table;
  CCDJobFSys* dataJob = nullptr;
  std::vector<std::string> folders;
  bool refused = false;
  for (; i < argc; ++i) {
    std::string src = argv[i];
    while (src.size() > 1 && src.back() == '/') src.pop_back();
    ZEB_TRACKINFO t{};
    t.wSize = sizeof t;
    if (IsFolder(src) && !dataJob) {
      folders.push_back(src);
      if (spanMb) settings.m_cdSize = int(uint64_t(spanMb) * 1024 * 1024 / 2048);
      dataJob = static_cast<CCDJobFSys*>(
          CreateJob(FindProjectType(spanMb ? "VLLAP" : "ISO9660"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW));
      if (dataJob && spanMb) dataJob->ContentsChanged();
      CFsDirEntry* root = dataJob ? dataJob->GetRoot() : nullptr;
      if (!root || !root->AddFolderContents(src.c_str(), FSA_ISO | FSA_JOLIET, nullptr)) {
        std::fprintf(stderr, "burnbench: cannot read %s\n", src.c_str());
        return 1;
      }
      DWORD status = 0;
      const int discs = doc.PrepareBuildJobs(BUILD_RECORD, &status) ? 0 : dataJob->Build(nullptr, 0, work.c_str(), nullptr, BUILD_RECORD);
      if (discs < 1 || (!spanMb && discs != 1)) {
        PrintAnswered(messages, "burnbench");
        std::fprintf(stderr, "burnbench: the data disc of %s cannot be built\n", src.c_str());
        doc.DiscardJobs();
        return 1;
      }
      if (spanMb) {
        // One track per disc of the set, each on a disc of its own.
        std::vector<ZEB_TRACKINFO> set(static_cast<size_t>(discs));
        for (ZEB_TRACKINFO& r : set) r.wSize = sizeof r;
        dataJob->GetTracks(set.data(), 1);
        for (ZEB_TRACKINFO& r : set) {
          r.pJob = dataJob;
          r.dwTableIndex = DWORD(table.size());
          table.push_back(r);
        }
        continue;
      }
      dataJob->GetTracks(&t, 1);
      t.pJob = dataJob;
    } else if (EndsWith(src, ".q9d")) {
      std::string reason;
      const size_t first = table.size();
      if (!AddImageTracks(src, ComposeBuildFlags(options, finalizeMode), table, reason)) {
        std::fprintf(stderr, "burnbench: left out %s: %s\n", src.c_str(), reason.c_str());
        table.resize(first);
        refused = true;
      } else if (raw) {
        for (size_t k = first; k < table.size(); ++k) table[k].dwFlags |= TF_DAORAW;
      }
      continue;
    } else if (IsFolder(src)) {
      std::fprintf(stderr, "burnbench: left out %s: one folder makes the data disc\n", src.c_str());
      refused = true;
      continue;
    } else {
      std::string reason;
      const size_t first = table.size();
      if (!AddTrackFile(src, ComposeBuildFlags(options, finalizeMode), table, messages, reason)) {
        for (char& c : reason) if (c == '\n' || c == '\r') c = ' ';
        std::fprintf(stderr, "burnbench: left out %s: %s\n", src.c_str(), reason.c_str());
        refused = true;
      } else if (raw) {
        table[first].dwFlags |= TF_DAORAW;
      }
      continue;
    }
    if (raw) t.dwFlags |= TF_DAORAW;
    t.dwTableIndex = DWORD(table.size());
    table.push_back(t);
  }
  if (refused || table.empty()) {
    doc.DiscardJobs();
    return 1;
  }
  const double prepared = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Spanned set: blank discs for the discs after the first, put in when the write asks for them.
  int nextDisc = 2;
  if (spanMb) {
    std::ifstream blank(disc, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(blank)), std::istreambuf_iterator<char>());
    for (size_t k = 2; k <= table.size(); ++k) {
      std::string error;
      if (!fileplace::WriteOutput(
              disc + "." + std::to_string(k),
              [&](std::FILE* f) { return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(); }, error)) {
        std::fprintf(stderr, "burnbench: %s\n", error.c_str());
        doc.DiscardJobs();
        return 1;
      }
    }
    RecorderJobHooks hooks;
    hooks.askForDisc = [&](const NewDiscAsk&) {
      const std::string next = disc + "." + std::to_string(nextDisc++);
      std::printf("burnbench: asked for the next disc, put in %s\n", next.c_str());
      std::string loadError;
      return recorder->Load(next, loadError) ? TRUE : FALSE;
    };
    SetRecorderJobHooks(hooks);
  }

  if (waitBeforeWrite) {  // a test changes the sources here
    std::printf("tracks ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
  }

  WRITE_JOB_PARAM param;
  param.discOptions = options;
  param.copies = 1;
  param.trackCount = int(table.size());
  param.resultBits = 1;
  auto competing = load ? std::make_unique<CompetingReads>(load, folders) : nullptr;
  const auto writeStart = std::chrono::steady_clock::now();
  const int recorded = RunRecorderJob(&param, table.data(), int(table.size()));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - writeStart).count();
  const uint64_t competingBytes = competing ? competing->Bytes() : 0;
  competing.reset();
  // Sources that could not be read whole left blanks on the disc: it is not what was asked for, as the
  // window's closing box says. The data disc's report log is printed, the track jobs' reasons answered.
  bool sourceErrors = PrintReportLog("burnbench");
  std::vector<CCDJob*> jobs;
  for (const ZEB_TRACKINFO& t : table)
    if (t.pJob && std::find(jobs.begin(), jobs.end(), t.pJob) == jobs.end()) jobs.push_back(t.pJob);
  for (CCDJob* job : jobs) {
    if (!job->TakeSourceReadErrors()) continue;
    sourceErrors = true;
    if (job != dataJob) job->ShowSourceReadErrors();
  }
  doc.DiscardJobs();
  PrintAnswered(messages, "burnbench");
  uint64_t blocks = 0;
  for (const ZEB_TRACKINFO& t : table) blocks += t.dwLength;
  const simrec::SimRecorder::StreamStats stats = recorder->Streaming();
  const receng::ReadAheadStats ring = receng::LastReadAheadStats();
  if (!recorded) {  // nothing was written: no figures of a write
    // A job refused before the engine ran (its reason printed above) has no engine code to show.
    const DWORD code = LastRecorderJobCode();
    if (code == 0) std::printf("prepare %.2f s, not recorded, refused before the write\n", prepared);
    else std::printf("prepare %.2f s, not recorded, result 0x%lx\n", prepared, static_cast<unsigned long>(code));
    return 1;
  }
  const auto percent = [](int p) { return p < 0 ? std::string("not measured") : std::to_string(p) + " %"; };
  // The speed the recorder was set to: the engine takes the fastest it lists up to the one asked for.
  const bool dvd = !simrec::IsCd(recorder->Disc().medium);
  const uint16_t kbps = recorder->WriteSpeed();
  const std::string written =
      kbps == 0xFFFF ? "its fastest" : std::to_string(int(kbps / (dvd ? 1385.0 : 176.4) + 0.5)) + "x";
  std::printf("prepare %.2f s, write %.2f s, total %.2f s, %llu blocks, %.0f blocks/s, speed %s, ring %.1f MiB, "
              "lowest ring %s, lowest drive buffer %s (as the engine asked it: %s), underruns %d, result 0x%lx\n",
              prepared, seconds, prepared + seconds, static_cast<unsigned long long>(blocks), double(blocks) / seconds,
              speed ? written.c_str() : "unthrottled", double(ring.ringBytes) / (1 << 20),
              percent(ring.lowestRingPercent).c_str(),
              speed ? percent(int(stats.lowestPercent)).c_str() : "not measured",
              speed ? percent(ring.lowestDrivePercent).c_str() : "not measured", stats.underruns,
              static_cast<unsigned long>(LastRecorderJobCode()));
  const int scheduling = receng::WriterSchedulingResult();
  std::printf("writer thread: %s\n", scheduling == 0   ? "real-time class"
                                     : scheduling < 0 ? "not started"
                                                      : ("real-time class refused (" + std::string(std::strerror(scheduling)) + ")").c_str());
  if (load)
    std::printf("competing reads: %d threads, %.0f MiB read\n", load, double(competingBytes) / (1 << 20));
  if (sourceErrors) {
    std::printf("burnbench: recorded with sources that could not be read whole\n");
    return 1;
  }
  return 0;
}
