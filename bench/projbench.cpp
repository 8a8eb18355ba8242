// Project document benchmark: builds a project of 99 jobs, saves it as OUT_DIR/bench.CPJ, opens it,
// saves it again as OUT_DIR/bench2.CPJ and prints the time of each operation. The settings live in a
// folder below OUT_DIR for the run.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "AppState.h"
#include "DocTestJobs.h"
#include "MessageService.h"
#include "TessaroDoc.h"

namespace {

template <typename F>
double TimeMs(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: projbench OUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  mkdir(out.c_str(), 0777);
  const std::string config = out + "/projbench-config";
  mkdir(config.c_str(), 0700);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
  GetAppState().startingUp = false;
  AppSettingKeys();  // the key table outlives the settings object, which saves itself at exit
  GetAppSettings();  // constructed (and loaded) before the timing starts

  doctest::TestTypes types;
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  const std::string first = out + "/bench.CPJ", second = out + "/bench2.CPJ";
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
  BOOL ok1 = FALSE, ok2 = FALSE, ok3 = FALSE;
  double save = TimeMs([&] { ok1 = doc.OnSaveDocument(first.c_str()); });
  double open = TimeMs([&] { ok2 = doc.FileOpen(first.c_str()); });
  double rebuild2 = TimeMs([&] { doc.GetTracks(&table, FALSE, 0); });
  double save2 = TimeMs([&] { ok3 = doc.OnSaveDocument(second.c_str()); });
  if (!ok1 || !ok2 || !ok3 || doc.Jobs().size() != 99) {
    std::fprintf(stderr, "projbench: an operation failed (save %d, open %d, save %d, jobs %zu)\n", ok1, ok2, ok3,
                 doc.Jobs().size());
    return 1;
  }
  std::printf("jobs 99, tracks %d\n", tracks);
  std::printf("create 99 jobs   %9.3f ms\n", create);
  std::printf("track table      %9.3f ms\n", rebuild);
  std::printf("save bench.CPJ   %9.3f ms\n", save);
  std::printf("open bench.CPJ   %9.3f ms\n", open);
  std::printf("track table      %9.3f ms\n", rebuild2);
  std::printf("save bench2.CPJ  %9.3f ms\n", save2);
  return 0;
}
