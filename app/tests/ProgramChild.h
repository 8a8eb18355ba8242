// The real program started as a child process of a test (offscreen, no arguments), its standard error kept in
// a file: waited for until its window is up, then ended with SIGTERM.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "SingleInstance.h"
#include "TestEnv.h"
#include "ipc.h"

namespace programchild {

struct Started {
  pid_t pid = -1;
  std::string log;  // the program's standard error
};

inline Started Start(const std::string& program) {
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
inline int WaitExit(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Starts the program, waits for its window (it serves its activation endpoint once the window is up), runs
// `whileUp` with its process id, then ends it with SIGTERM. Success when it came up and ended normally; its
// standard error goes to *log.
inline ::testing::AssertionResult ComesUpAndCloses(const std::string& program, std::string* log = nullptr,
                                                   const std::function<void(pid_t)>& whileUp = {}) {
  Started started = Start(program);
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
  if (whileUp) whileUp(started.pid);
  kill(started.pid, SIGTERM);
  const int code = WaitExit(started.pid, 60);
  if (log) *log = testsupport::ReadFile(started.log);
  if (code != 0) return ::testing::AssertionFailure() << "exit " << code << "\n" << testsupport::ReadFile(started.log);
  return ::testing::AssertionSuccess();
}

// A scratch home of the test's own: the per-user folders of FreshConfig and a cache folder beside them (the
// caller keeps XDG_CACHE_HOME in a ScopedEnv).
inline void FreshHome() {
  testsupport::FreshConfig();
  const std::string cache = testsupport::MakeTempDir("cache");
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
}

}  // namespace programchild
