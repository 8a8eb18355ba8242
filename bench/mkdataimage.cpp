// Data-disc image benchmark and tool.
//   mkdataimage [--save PROJECT.CPJ] [--wait-before-build] [--no-check] SRC_DIR OUT.ISO
//   mkdataimage [--wait-before-build] PROJECT.CPJ OUT.ISO
// The first form makes an ISO 9660 data project with Joliet from the contents of SRC_DIR (and with --save
// also saves it through the document, as File Save does); the second opens a saved project through the
// document, as File Open does. Either way the data-disc job of the document writes its complete track
// (volume and run-out) to OUT.ISO by the image command's road: every job prepared with the image request,
// the build of the image data file and index, the track placed into the file by the job's FillFile in the
// write pipeline's pieces (612 blocks; MKDATAIMAGE_CHUNK=n blocks to try another size), every job discarded.
// OUT.ISO appears only when complete. Prompts get the answer OK gives; every entry renamed or left out is
// printed, and the exit code is 1 when a regular file of SRC_DIR is not on the image, when the build's
// report log names a source whose data is not on the image (unreadable, removed, swapped for another file,
// grown or shrunk: the log is printed), or the project held lines the load did not take (they are printed). A build that fails (a boot
// source that cannot be opened, say) prints the build's report log and exits 1. The log is never offered
// to a viewer.
// --wait-before-build prints "tree ready" and waits for a line on stdin before the build.
// --no-check leaves out the look-up of every source file on the image (the tool's own check, timed apart
// as "check"), for comparisons of the program's work with other image makers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "AddSources.h"
#include "AppMessages.h"
#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AppState.h"
#include "CCDJobFSys.h"
#include "FilePlace.h"
#include "OutputFile.h"
#include "FSysTextIds.h"
#include "FsEntry.h"
#include "IsoScript.h"
#include "MessageService.h"
#include "PrintAnswered.h"
#include "PrintReportLog.h"
#include "ProjectTypes.h"
#include "ReportLog.h"
#include "ResStrings.h"
#include "support/ScopedRunFolder.h"
#include "SourceCheck.h"
#include "TessaroDoc.h"
#include "UnattendedAnswers.h"

namespace {

constexpr UINT kIdsAppTitle = 1050;  // the program's title, as its window shows it

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Usage() {
  std::fprintf(stderr,
               "usage: mkdataimage [--save PROJECT.CPJ] [--wait-before-build] [--no-check] SRC_DIR OUT.ISO\n"
               "       mkdataimage [--wait-before-build] PROJECT.CPJ OUT.ISO\n");
  return 2;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The data-disc job of the document's job list.
CCDJobFSys* FindDataDiscJob(CTessaroDoc& doc) {
  for (CCDJob* job : doc.Jobs())
    if (auto* fsys = dynamic_cast<CCDJobFSys*>(job)) return fsys;
  return nullptr;
}

// The folder's contents as the root's, by the tree's own folder walk (links followed, loops and
// non-files left out and named).
bool AddFolderContents(CCDJobFSys* job, const std::string& src) {
  CFsDirEntry* root = job->GetRoot();
  root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  return root->AddFolderContents(src.c_str(), FSA_ISO | FSA_JOLIET, nullptr) != FALSE;
}

// Streams the job's track into out; false (and nothing left behind) on any failure.
bool StreamTrack(CCDJobFSys* job, DWORD blocks, const std::string& out) {
  fileplace::OutputFile output(out);
  if (!output.Begin()) return false;
  const int fd = output.Descriptor();
  bool ok = job->FillBuffer(0, nullptr, 1) != 0;
  const uint64_t total = uint64_t(blocks) * 2048;
  const bool direct = job->CanFillFile(0);
  const char* chunkSetting = getenv("MKDATAIMAGE_CHUNK");
  // The write pipeline's pieces: 16 blocks through a buffer, about 1 MiB placed straight into the file.
  const size_t chunkBlocks = std::max<size_t>(chunkSetting ? size_t(atoi(chunkSetting)) : direct ? 612 : 16, 1);
  std::vector<char> buffer(direct ? 0 : chunkBlocks * 2048);
  for (uint64_t done = 0; ok && done < total;) {
    const DWORD want = DWORD(std::min<uint64_t>(chunkBlocks * 2048, total - done));
    bool outputFailed = false;
    const DWORD got = direct ? job->FillFile(0, fd, done, want, &outputFailed)
                             : job->FillBuffer(0, buffer.data(), want);
    ok = got == want && !outputFailed && (direct || ::write(fd, buffer.data(), got) == ssize_t(got));
    done += got;
  }
  job->FillBuffer(0, nullptr, 0);
  return ok && output.Commit();
}

// Prompts get the default answer and are printed; the build's report log is printed, never offered to a
// viewer: its question ("view the log?") is answered No and not counted among the prompts.
class ToolMessages : public ScopedScriptedMessages {
 public:
  int Show(const MessageRequest& request) override {
    if (request.text == LoadResString(IDS_FS_VIEW_LOG)) return IDNO;
    return ScopedScriptedMessages::Show(request);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string saveAs;
  bool waitBeforeBuild = false;
  bool checkSources = true;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    if (!std::strcmp(argv[i], "--save") && i + 1 < argc) {
      saveAs = argv[++i];
    } else if (!std::strcmp(argv[i], "--wait-before-build")) {
      waitBeforeBuild = true;
    } else if (!std::strcmp(argv[i], "--no-check")) {
      checkSources = false;
    } else {
      return Usage();
    }
  }
  if (argc - i != 2) return Usage();
  std::string src = argv[i];
  while (src.size() > 1 && src.back() == '/') src.pop_back();
  const std::string out = argv[i + 1];
  const bool fromProject = !IsFolder(src);
  // A project keeps the paths of its sources as added: add them by their whole path, as the program does.
  if (!fromProject) {
    if (char* whole = ::realpath(src.c_str(), nullptr)) {
      src = whole;
      std::free(whole);
    }
  }
  if (fromProject && !saveAs.empty()) return Usage();

  // A device or FIFO named as OUT.ISO is refused: the finished image would replace it.
  if (!fileplace::MayReplace(out)) {
    std::fprintf(stderr, "mkdataimage: %s is not a regular file; no image is written over it\n", out.c_str());
    return 1;
  }
  // The settings of the run (and the build's report log) live in a folder beside OUT.ISO.
  const std::string work = fileplace::FolderOf(out);
  static ScopedRunFolder config("mkdataimage-config", work);
  if (!config.Use()) {
    std::fprintf(stderr, "mkdataimage: cannot write %s\n", out.c_str());
    return 1;
  }
  GetAppState().startingUp = false;
  AppSettingKeys();
  CAppSettings& settings = GetAppSettings();
  // The program's name in texts, as its window has it (the report log's header names it).
  SetAppName(LoadResString(kIdsAppTitle));
  settings.m_externalEditor.clear();  // a tool without a person starts no viewer
  if (!fromProject) {
    settings.m_isoNames = 2;
    settings.m_generateJoliet = TRUE;
  }
  ToolMessages messages;
  UnattendedAnswers answers;
  // Lines of the project's [ISO9660] section that the load refused, and sources it left out: printed,
  // and the run fails, since the image lacks what the project asks for.
  bool loadLogged = false;
  SetScriptLogHandler([&loadLogged](const CString& text) {
    loadLogged = true;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == CString::npos) end = text.size();
      const CString line = text.substr(at, end - at);
      if (!line.empty()) std::printf("mkdataimage: left out of the project: %s\n", line.c_str());
      at = end + 1;
    }
  });
  SetScriptRenameHandler([](const CString& given, const CString& made) {
    std::printf("mkdataimage: renamed: ISO 9660 name %s of the project -> %s\n", given.c_str(), made.c_str());
  });
  RegisterFSysJobMaker();
  CTessaroDoc doc;

  auto start = std::chrono::steady_clock::now();
  CCDJobFSys* job = nullptr;
  if (fromProject) {
    if (!doc.OnOpenDocument(src.c_str())) {
      PrintAnswered(messages, "mkdataimage");
      std::fprintf(stderr, "mkdataimage: cannot open the project %s\n", src.c_str());
      return 1;
    }
    job = FindDataDiscJob(doc);
    if (!job) {
      std::fprintf(stderr, "mkdataimage: %s holds no data disc\n", src.c_str());
      return 1;
    }
  } else {
    job = static_cast<CCDJobFSys*>(CreateJob(FindProjectType("ISO9660"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW));
    if (!job || !AddFolderContents(job, src)) {
      std::fprintf(stderr, "mkdataimage: cannot read %s\n", src.c_str());
      return 1;
    }
  }
  const double tree = Seconds(start);
  if (!saveAs.empty()) {
    const auto saveStart = std::chrono::steady_clock::now();
    if (!doc.OnSaveDocument(saveAs.c_str())) {
      PrintAnswered(messages, "mkdataimage");
      std::fprintf(stderr, "mkdataimage: cannot save the project %s\n", saveAs.c_str());
      return 1;
    }
    std::printf("save %.2f s\n", Seconds(saveStart));
  }
  if (waitBeforeBuild) {
    std::printf("tree ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
  }

  auto buildStart = std::chrono::steady_clock::now();
  DWORD status = 0;
  if (CCDJob* notReady = doc.PrepareBuildJobs(64, &status)) {
    PrintAnswered(messages, "mkdataimage");
    std::fprintf(stderr, "mkdataimage: the job \"%s\" is not ready (%lu)\n", notReady->m_strName.c_str(),
                 static_cast<unsigned long>(status));
    return 1;
  }
  if (job->Build(nullptr, 0, work.c_str(), nullptr, 0) != 1) {
    PrintReportLog("mkdataimage");
    PrintAnswered(messages, "mkdataimage");
    std::fprintf(stderr, "mkdataimage: the build failed\n");
    doc.DiscardJobs();
    return 1;
  }
  ZEB_TRACKINFO track{};
  job->GetTracks(&track, 1);
  const double build = Seconds(buildStart);

  auto streamStart = std::chrono::steady_clock::now();
  const bool streamed = StreamTrack(job, track.dwLength, out);
  const double stream = Seconds(streamStart);
  const bool sourcesLogged = PrintReportLog("mkdataimage");
  messages.Answer(IDNO);
  doc.DiscardJobs();
  PrintAnswered(messages, "mkdataimage");
  if (!streamed) {
    std::fprintf(stderr, "mkdataimage: cannot write %s\n", out.c_str());
    return 1;
  }
  const uint64_t total = uint64_t(track.dwLength) * 2048;
  std::printf("tree %.2f s, build %.2f s, stream %.2f s, total %.2f s, %llu blocks, %.1f MB/s\n", tree, build,
              stream, Seconds(start), static_cast<unsigned long long>(track.dwLength),
              double(total) / 1e6 / Seconds(start));
  auto checkStart = std::chrono::steady_clock::now();
  const SourceTreeCheck check =
      fromProject || !checkSources ? SourceTreeCheck() : CheckSourcesOnImage(src, job->GetRoot(), false);
  int result = PrintSourceCheck("mkdataimage", check, answers);
  if (sourcesLogged) {
    std::fprintf(stderr, "mkdataimage: the report log names sources whose data is not on the image\n");
    result = 1;
  }
  if (loadLogged) {
    std::fprintf(stderr, "mkdataimage: the project holds lines that were not taken\n");
    result = 1;
  }
  const double checked = Seconds(checkStart);
  auto closeStart = std::chrono::steady_clock::now();
  doc.DeleteContents();  // closing the project
  std::printf("check %.2f s, close %.2f s\n", checked, Seconds(closeStart));
  return result;
}
