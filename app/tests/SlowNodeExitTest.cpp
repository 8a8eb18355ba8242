// The program ends at once and cleanly while a drive node is slow to open: nothing of the end waits for the
// node or the start's splash, and no thread runs on what the end frees. The preload library makes the
// simulated drive's node take 20 seconds to open.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "ipc.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Starts the program with extra environment entries, its standard error into log; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& extraEnv, const std::string& log) {
  std::vector<std::string> entries = extraEnv;
  for (char** e = environ; *e; ++e) entries.push_back(*e);  // the first of a name counts
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = TESSARO_BIN;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// The exit status (128 + n for signal n) once the program ended within the limit; -1 when it did not (it is
// then killed).
int WaitNodeExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (Clock::now() < until);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST(SlowNodeExit, SigtermEndsTheProgramAtOnceWhileANodeIsSlowToOpen) {
  const std::string bench = testsupport::HelperDir() + "/../bench";
  if (access((bench + "/libsimdrive.so").c_str(), R_OK) != 0) GTEST_SKIP() << "libsimdrive.so not built";
  const std::string dir = testsupport::MakeTempDir("slowexit");
  const std::string disc = dir + "/slow.disc";
  ASSERT_EQ(testsupport::RunTool({bench + "/simdrive", "new", disc, "cdr"}).status, 0);
  // No modal box at start, so that SIGTERM ends the program at once.
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "RAW");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  for (int run = 0; run < 3; ++run) {
    const std::string log = dir + "/stderr-" + std::to_string(run);
    const pid_t pid = Spawn({"QT_QPA_PLATFORM=offscreen", "TESSARO_NO_REAL_DRIVES=1", "SIMDRIVE_DISC=" + disc,
                             "SIMDRIVE_OPEN_DELAY=20", "LD_PRELOAD=" + bench + "/libsimdrive.so",
                             "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"},
                            log);
    ASSERT_GT(pid, 0);
    bool up = false;
    for (const auto until = Clock::now() + std::chrono::seconds(60); !up && Clock::now() < until;) {
      up = ipc::EndpointExists(kMainWindowEndpoint);
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(up) << "the program did not come up";
    kill(pid, SIGTERM);
    const auto sent = Clock::now();
    const int status = WaitNodeExit(pid, std::chrono::seconds(15));
    const double took = std::chrono::duration<double>(Clock::now() - sent).count();
    const std::string errors = testsupport::ReadFile(log);
    EXPECT_EQ(status, 0) << "run " << run << ":\n" << errors;
    // The slow node holds nothing: without the end's own road it waited for the open (20 s). The bound
    // leaves room for a loaded machine and the sanitizers; the end itself takes a fraction of a second.
    EXPECT_LT(took, 10.0) << "run " << run << ": the end waited";
    EXPECT_EQ(errors.find("corrupted"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("double free"), std::string::npos) << errors;
  }
}

}  // namespace
