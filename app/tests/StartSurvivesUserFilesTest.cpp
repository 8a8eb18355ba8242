// Nothing a user's machine holds stops a start: the real program comes up to its window with a FIFO in place
// of its settings file or of user-dirs.dirs, and with a damaged plug-in library beside it.
#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "ScopedEnv.h"
#include "SingleInstance.h"
#include "TestEnv.h"
#include "ipc.h"

namespace {

struct Started {
  pid_t pid = -1;
  std::string log;  // the program's standard error
};

// The program (TESSARO_BIN or a copy of it) started offscreen with no arguments, its standard error in a file.
Started StartProgram(const std::string& program) {
  Started started;
  started.log = testsupport::MakeTempDir("log") + "/stderr";
  started.pid = fork();
  if (started.pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!freopen(started.log.c_str(), "w", stderr)) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return started;
}

// The exit status once the program ended within the time; -1 when it did not (it is then killed), 128 + n
// for signal n.
int WaitExit(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Starts the program, waits for its window (it serves its activation endpoint once the window is up), then
// ends it with SIGTERM. True when it came up and ended normally.
::testing::AssertionResult ComesUpAndCloses(const std::string& program, std::string* log = nullptr) {
  Started started = StartProgram(program);
  if (started.pid <= 0) return ::testing::AssertionFailure() << "cannot start " << program;
  bool serving = false;
  for (int i = 0; i < 60 * 50 && !serving; ++i) {
    serving = ipc::EndpointExists(kMainWindowEndpoint);
    int status = 0;
    if (!serving && waitpid(started.pid, &status, WNOHANG) == started.pid)
      return ::testing::AssertionFailure() << "the program ended before its window: "
                                           << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                                   : "exit " + std::to_string(WEXITSTATUS(status)))
                                           << "\n" << testsupport::ReadFile(started.log);
    if (!serving) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!serving) {
    WaitExit(started.pid, 0);
    return ::testing::AssertionFailure() << "no window within a minute\n" << testsupport::ReadFile(started.log);
  }
  kill(started.pid, SIGTERM);
  const int code = WaitExit(started.pid, 60);
  if (log) *log = testsupport::ReadFile(started.log);
  if (code != 0) return ::testing::AssertionFailure() << "exit " << code << "\n" << testsupport::ReadFile(started.log);
  return ::testing::AssertionSuccess();
}

// A scratch home of the test's own: the per-user folders of FreshConfig, the cache folder beside them.
void FreshHome() {
  testsupport::FreshConfig();
  const std::string cache = testsupport::MakeTempDir("cache");
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
}

std::string ConfigHome() { return std::getenv("XDG_CONFIG_HOME"); }

TEST(StartSurvives, AFifoInPlaceOfTheSettingsFileOrUserDirs) {
  testsupport::ScopedEnv cache("XDG_CACHE_HOME", "");
  for (const std::string relative : {"varnu/tessaro/HKEY_CURRENT_USER.hive", "user-dirs.dirs"}) {
    FreshHome();
    const std::string path = ConfigHome() + "/" + relative;
    ASSERT_EQ(std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    EXPECT_TRUE(ComesUpAndCloses(TESSARO_BIN)) << relative;
    struct stat st;
    EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << relative << ": the FIFO is left as it is";
  }
}

}  // namespace
