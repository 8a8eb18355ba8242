// Project documents.
//   projbench OUT_DIR                    builds a project of 99 jobs, saves it as OUT_DIR/bench.CPJ, opens
//                                        it, saves it again as OUT_DIR/bench2.CPJ, opens a file of 3,000 job
//                                        lines, and prints the time of each operation.
//   projbench --open FILE.CPJ OUT.CPJ    opens a project file as File Open does, with the program's own
//                                        jobs and plug-ins, and saves it as OUT.CPJ. Every message is printed
//                                        and answered as OK would answer it. Exit status: 0 opened and saved,
//                                        1 the open failed, 2 the save failed, 3 opened and saved but the
//                                        open reported something it left out, 4 usage.
// The settings live in a folder of their own for the run, so the user's settings stay as they are.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AppState.h"
#include "CDJobDLL.h"
#include "CCDJobFSys.h"
#include "DocTestJobs.h"
#include "HostCallbacks.h"
#include "MessageService.h"
#include "OutputFile.h"
#include "PlugMgr.h"
#include "ProjectTypes.h"
#include "RecordingJobs.h"
#include "support/ScopedRunFolder.h"
#include "TessaroDoc.h"

namespace {

template <typename F>
double TimeMs(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void UseSettingsFolder(const std::string& folder) {
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", folder.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  GetAppState().startingUp = false;
  AppSettingKeys();  // the key table outlives the settings object, which saves itself at exit
  GetAppSettings();  // constructed (and loaded) before anything is timed or opened
}

// Prints every message and answers as OK would: the first button, except that Abort/Retry/Ignore goes
// on with Ignore and Retry/Cancel gives up (a retry nobody fixes would ask for ever).
class PrintedMessages : public IMessageService {
 public:
  PrintedMessages() { SetMessageService(this); }
  ~PrintedMessages() override { SetMessageService(nullptr); }
  int Show(const MessageRequest& request) override {
    int answer = DefaultAnswer(request.type & MB_TYPEMASK);
    if ((request.type & MB_TYPEMASK) == MB_ABORTRETRYIGNORE) answer = IDIGNORE;
    if ((request.type & MB_TYPEMASK) == MB_RETRYCANCEL) answer = IDCANCEL;
    std::printf("message: %s\n  answered: %s\n", request.text.c_str(), AnswerName(answer));
    std::fflush(stdout);
    ++shown;
    return answer;
  }
  int shown = 0;

 private:
  static const char* AnswerName(int answer) {
    switch (answer) {
      case IDOK: return "OK";
      case IDYES: return "Yes";
      case IDIGNORE: return "Ignore";
      case IDCANCEL: return "Cancel";
      default: return "other";
    }
  }
};

double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

int OpenAndSave(const char* file, const char* out) {
  struct stat st;
  if (stat(file, &st) != 0) {
    std::fprintf(stderr, "projbench: %s: %s\n", file, std::strerror(errno));
    return 1;
  }
  char folder[] = "/tmp/projbench-XXXXXX";
  if (!mkdtemp(folder)) {
    std::fprintf(stderr, "projbench: no settings folder: %s\n", std::strerror(errno));
    return 1;
  }
  UseSettingsFolder(folder);
  int status = 0;
  {
    // The program's jobs, host callbacks and plug-in types, as the start-up sequence installs them.
    RegisterFSysJobMaker();
    RegisterRecordingJobs();
    SetHostCallbacks(GetZebCallbacks());
    SetJobMaker(JobClass::Dll, [] { return static_cast<CCDJob*>(new CCDJobDLL); });
    auto plugins = std::make_unique<CPlugMgr>(GetDataDiscProjectTypes());
    PrintedMessages messages;
    CTessaroDoc doc;
    auto started = std::chrono::steady_clock::now();
    const BOOL opened = doc.FileOpen(file);
    const double openSeconds = SecondsSince(started);
    const int reported = messages.shown;
    std::printf("open %s: %s, %zu jobs, %.2f s\n", file, opened ? "done" : "failed", doc.Jobs().size(),
                openSeconds);
    if (!opened) {
      status = 1;
    } else {
      ZEB_TRACKINFO* table = nullptr;
      const int tracks = doc.GetTracks(&table, FALSE, 0);  // as the project window shows them
      started = std::chrono::steady_clock::now();
      const BOOL saved = doc.OnSaveDocument(out);
      std::printf("save %s: %s, %d tracks, %.2f s\n", out, saved ? "done" : "failed", tracks,
                  SecondsSince(started));
      status = !saved ? 2 : reported > 0 ? 3 : 0;
    }
    doc.DeleteContents();
    plugins.reset();
    SetJobMaker(JobClass::Dll, nullptr);
    SetHostCallbacks(nullptr);
  }
  nftw(folder, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  return status;
}

int Bench(const std::string& out) {
  mkdir(out.c_str(), 0777);
  static ScopedRunFolder config("projbench-config", out);  // outlives the settings, which save themselves at exit
  if (config.Path().empty()) {
    std::fprintf(stderr, "projbench: cannot make a settings folder in %s\n", out.c_str());
    return 1;
  }
  UseSettingsFolder(config.Path());

  doctest::TestTypes types;
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  const std::string first = out + "/bench.CPJ", second = out + "/bench2.CPJ", many = out + "/many.CPJ";
  ZEB_TRACKINFO* table = nullptr;
  int tracks = 0;

  double create = TimeMs([&] {
    for (int i = 0; i < 99; ++i) {
      CCDJob* job = CreateJob(FindProjectType(i % 2 ? "TAUDIO" : "TVIDEO"), nullptr, nullptr, -1, i, TRUE,
                              JOBMODE_NEW);
      if (job) static_cast<doctest::CTestJob*>(job)->data = "job " + std::to_string(i);
    }
  });
  double rebuild = TimeMs([&] { tracks = doc.GetTracks(&table, FALSE, 0); });
  BOOL ok1 = FALSE, ok2 = FALSE, ok3 = FALSE, ok4 = FALSE;
  double save = TimeMs([&] { ok1 = doc.OnSaveDocument(first.c_str()); });
  double open = TimeMs([&] { ok2 = doc.FileOpen(first.c_str()); });
  double rebuild2 = TimeMs([&] { doc.GetTracks(&table, FALSE, 0); });
  double save2 = TimeMs([&] { ok3 = doc.OnSaveDocument(second.c_str()); });
  const size_t jobs = doc.Jobs().size();
  std::string error;
  if (!fileplace::WriteOutput(
          many,
          [](std::FILE* f) {
            bool ok = std::fputs("[Tessaro Project]\r\n", f) >= 0;
            for (int i = 1; ok && i <= 3000; ++i) ok = std::fprintf(f, "Job%d=TAUDIO %d\r\n", i, i) > 0;
            return ok;
          },
          error))
    std::fprintf(stderr, "projbench: %s\n", error.c_str());
  double openMany = TimeMs([&] { ok4 = doc.FileOpen(many.c_str()); });
  if (!ok1 || !ok2 || !ok3 || !ok4 || jobs != 99 || doc.Jobs().size() != size_t(kMaxTracks)) {
    std::fprintf(stderr, "projbench: an operation failed (save %d, open %d, save %d, open %d, jobs %zu, %zu)\n", ok1,
                 ok2, ok3, ok4, jobs, doc.Jobs().size());
    return 1;
  }
  std::printf("jobs 99, tracks %d\n", tracks);
  std::printf("create 99 jobs   %9.3f ms\n", create);
  std::printf("track table      %9.3f ms\n", rebuild);
  std::printf("save bench.CPJ   %9.3f ms\n", save);
  std::printf("open bench.CPJ   %9.3f ms\n", open);
  std::printf("track table      %9.3f ms\n", rebuild2);
  std::printf("save bench2.CPJ  %9.3f ms\n", save2);
  std::printf("open 3000 lines  %9.3f ms (%zu jobs kept)\n", openMany, doc.Jobs().size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--open") == 0) return OpenAndSave(argv[2], argv[3]);
  if (argc == 2 && argv[1][0] != '-') return Bench(argv[1]);
  std::fprintf(stderr, "usage: projbench OUT_DIR\n       projbench --open FILE.CPJ OUT.CPJ\n");
  return 4;
}
