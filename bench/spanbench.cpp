// Spanned-set benchmark and tool.
//   spanbench SRC_DIR DISC_MB OUT_DIR
// Makes a "Layerlap Data CD" project of the contents of SRC_DIR for discs of DISC_MB megabytes (2^20
// bytes), plans the set through the data-disc job as the write does (files larger than the room left are
// split, as the Split answer does), builds every disc's image and index and streams each disc's track
// through the job's FillBuffer, keyed by its disc number, into OUT_DIR/DISC_1.iso, DISC_2.iso, ... Each
// image appears only when complete. The restore program, its layout and the autorun source are taken from
// the program folder (build/bin) when they are there. Prompts get the answer OK gives and are printed; the
// exit code is 1 when a regular file of SRC_DIR is not in the set or a disc could not be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AddSources.h"
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AppState.h"
#include "CCDJobFSys.h"
#include "FsEntry.h"
#include "LayerlapSet.h"
#include "MessageService.h"
#include "OutputFile.h"
#include "PrintAnswered.h"
#include "PrintReportLog.h"
#include "ProjectTypes.h"
#include "support/ScopedRunFolder.h"
#include "SourceCheck.h"
#include "TessaroDoc.h"
#include "UnattendedAnswers.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Usage() {
  std::fprintf(stderr, "usage: spanbench SRC_DIR DISC_MB OUT_DIR\n");
  return 2;
}

// The folder of this program's build: build/bin beside build/bench.
std::string ProgramFolder(const char* argv0) {
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, size_t(n)) : std::string(argv0);
  const size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  return folder + "/../bin/";
}

// Streams disc n's track into out; false (and nothing left behind) on any failure.
bool StreamDisc(CCDJobFSys* job, int disc, DWORD blocks, const std::string& out) {
  fileplace::OutputFile output(out);
  if (!output.Begin()) {
    std::fprintf(stderr, "spanbench: %s\n", fileplace::OutputError(out, errno).c_str());
    return false;
  }
  const int fd = output.Descriptor();
  std::vector<char> buffer(16 * 2048);  // the write pipeline copies 16 blocks
  bool ok = job->FillBuffer(DWORD(disc), nullptr, DWORD(buffer.size())) == buffer.size();
  const uint64_t total = uint64_t(blocks) * 2048;
  for (uint64_t done = 0; ok && done < total;) {
    const DWORD want = DWORD(std::min<uint64_t>(buffer.size(), total - done));
    const DWORD got = job->FillBuffer(DWORD(disc), buffer.data(), want);
    ok = got == want && ::write(fd, buffer.data(), got) == ssize_t(got);
    done += got;
  }
  job->FillBuffer(DWORD(disc), nullptr, 0);
  if (ok && output.Commit()) return true;
  std::fprintf(stderr, "spanbench: %s\n", ok ? fileplace::OutputError(out, errno).c_str() : (out + ": cannot be written").c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  std::string src = argv[1];
  while (src.size() > 1 && src.back() == '/') src.pop_back();
  const long discMb = std::strtol(argv[2], nullptr, 10);
  const std::string out = argv[3];
  if (discMb < 12 || discMb > 1'000'000) {
    std::fprintf(stderr, "spanbench: DISC_MB must be 12 or more\n");
    return Usage();
  }
  ::mkdir(out.c_str(), 0755);
  static ScopedRunFolder config("spanbench-config", out);
  if (!config.Use()) {
    std::fprintf(stderr, "spanbench: cannot write to %s\n", out.c_str());
    return 1;
  }
  GetAppState().startingUp = false;
  AppSettingKeys();
  CAppSettings& settings = GetAppSettings();
  settings.m_isoNames = 2;
  settings.m_generateJoliet = TRUE;
  settings.m_cdSize = int(uint64_t(discMb) * 1024 * 1024 / 2048);
  settings.m_programFolder = ProgramFolder(argv[0]);
  settings.m_splitFiles = TRUE;
  ScopedScriptedMessages messages;
  UnattendedAnswers answers;
  SetFileSplitAsker([](const CString& path) {
    std::printf("spanbench: split (as OK answers): %s\n", path.c_str());
    return IDOK;
  });
  RegisterFSysJobMaker();
  CTessaroDoc doc;

  const auto start = std::chrono::steady_clock::now();
  auto* job = static_cast<CCDJobFSys*>(CreateJob(FindProjectType("VLLAP"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW));
  if (!job) {
    std::fprintf(stderr, "spanbench: no data-disc job\n");
    return 1;
  }
  job->ContentsChanged();  // the disc size of the settings
  CFsDirEntry* root = job->GetRoot();
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  if (!root->AddFolderContents(src.c_str(), FSA_ISO | FSA_JOLIET, nullptr)) {
    std::fprintf(stderr, "spanbench: cannot read %s\n", src.c_str());
    return 1;
  }
  const double tree = Seconds(start);

  const auto planStart = std::chrono::steady_clock::now();
  DWORD status = 0;
  if (CCDJob* notReady = doc.PrepareBuildJobs(64, &status)) {
    PrintAnswered(messages, "spanbench");
    std::fprintf(stderr, "spanbench: the job \"%s\" is not ready (%lu)\n", notReady->m_strName.c_str(),
                 static_cast<unsigned long>(status));
    return 1;
  }
  const double plan = Seconds(planStart);
  const auto buildStart = std::chrono::steady_clock::now();
  const int discs = job->Build(nullptr, 0, out.c_str(), nullptr, 0);
  if (discs < 1) {
    PrintAnswered(messages, "spanbench");
    std::fprintf(stderr, "spanbench: the build failed\n");
    doc.DiscardJobs();
    return 1;
  }
  std::vector<ZEB_TRACKINFO> tracks(static_cast<size_t>(discs));
  for (ZEB_TRACKINFO& t : tracks) t.wSize = sizeof(ZEB_TRACKINFO);
  if (job->GetTracks(tracks.data(), 1) != discs) {
    std::fprintf(stderr, "spanbench: the set has no track per disc\n");
    doc.DiscardJobs();
    return 1;
  }
  const double build = Seconds(buildStart);

  const auto streamStart = std::chrono::steady_clock::now();
  uint64_t bytes = 0;
  bool streamed = true;
  for (int d = 1; d <= discs && streamed; ++d) {
    const ZEB_TRACKINFO& t = tracks[size_t(d) - 1];
    const std::string image = out + "/DISC_" + std::to_string(d) + ".iso";
    streamed = StreamDisc(job, int(t.dwPrivate), t.dwLength, image);
    bytes += uint64_t(t.dwLength) * 2048;
    std::printf("disc %d: %s, %lu blocks%s -> %s\n", d, GetLayerlapVolumeLabel(d).c_str(),
                static_cast<unsigned long>(t.dwLength), (t.dwFlags & TF_NEWDISC) ? ", new disc" : "", image.c_str());
  }
  const double stream = Seconds(streamStart);
  const SourceTreeCheck check = CheckSourcesOnImage(src, job->GetRoot(), false);
  const bool sourcesLogged = PrintReportLog("spanbench");  // read, but not as they were when added
  messages.Answer(IDNO);
  doc.DiscardJobs();
  PrintAnswered(messages, "spanbench");
  if (!streamed) {
    std::fprintf(stderr, "spanbench: cannot write the discs into %s\n", out.c_str());
    return 1;
  }
  std::printf("%d discs; tree %.2f s, plan %.2f s, build %.2f s, stream %.2f s, total %.2f s, %.1f MB/s\n", discs,
              tree, plan, build, stream, Seconds(start), double(bytes) / 1e6 / Seconds(start));
  const int result = PrintSourceCheck("spanbench", check, answers) | (sourcesLogged ? 1 : 0);
  doc.DeleteContents();
  return result;
}
