// The real program started as a child process of a test (offscreen, no arguments), its standard error kept in
// a file: waited for until its window is up, then ended with SIGTERM; it ends with the test in any case.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "SingleInstance.h"
#include "TestEnv.h"
#include "ipc.h"

namespace programchild {

struct Started {
  testsupport::ChildProcess child;
  std::string log;  // the program's standard error
};

inline Started Start(const std::string& program) {
  Started started;
  started.log = testsupport::MakeTempDir("log") + "/stderr";
  const int log = open(started.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log < 0) return started;
  testsupport::ChildOptions options;
  options.environment = {"QT_QPA_PLATFORM=offscreen"};
  options.stderrFd = log;
  started.child.Start({program}, options);
  close(log);
  return started;
}

// The exit status once the program ended within the time; -1 when it did not (it is then killed), 128 + n
// for signal n.
inline int WaitExit(testsupport::ChildProcess& child, int seconds) { return child.Wait(std::chrono::seconds(seconds)); }

// Starts the program, waits for its window (it serves its activation endpoint once the window is up), runs
// `whileUp` with its process id, then ends it with SIGTERM. Success when it came up and ended normally; its
// standard error goes to *log.
inline ::testing::AssertionResult ComesUpAndCloses(const std::string& program, std::string* log = nullptr,
                                                   const std::function<void(pid_t)>& whileUp = {}) {
  Started started = Start(program);
  if (!started.child.Running()) return ::testing::AssertionFailure() << "cannot start " << program;
  bool serving = false;
  for (int i = 0; i < 60 * 50 && !serving; ++i) {
    serving = ipc::EndpointExists(kMainWindowEndpoint);
    if (serving) break;
    if (std::optional<int> code = started.child.Poll())
      return ::testing::AssertionFailure() << "the program ended before its window: "
                                           << (started.child.EndingSignal() ? "signal " + std::to_string(started.child.EndingSignal())
                                                                            : "exit " + std::to_string(*code))
                                           << "\n" << testsupport::ReadFile(started.log);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!serving) {
    started.child.Wait(std::chrono::milliseconds(0));
    return ::testing::AssertionFailure() << "no window within a minute\n" << testsupport::ReadFile(started.log);
  }
  if (whileUp) whileUp(started.child.Pid());
  started.child.Signal(SIGTERM);
  const int code = WaitExit(started.child, 60);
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
