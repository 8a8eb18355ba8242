// A child process for cross-process tests: the test program started again for a role (ChildRoles.h). The
// role may wait for the parent's go (AwaitGo), reports one byte once ready (ReportReadyAndHold) and then
// holds until the parent releases it or goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ChildRoles.h"

class RoleChild {
 public:
  explicit RoleChild(const std::string& role, const std::vector<std::string>& args = {}) {
    int up[2], down[2];
    if (pipe2(up, O_CLOEXEC) != 0) return;
    if (pipe2(down, O_CLOEXEC) != 0) {
      close(up[0]);
      close(up[1]);
      return;
    }
    testsupport::ChildOptions options;
    options.stdinFd = down[0];
    options.stdoutFd = up[1];
    child_.Start(testsupport::ChildRoleArgv(role, args), options);
    close(up[1]);
    close(down[0]);
    readFd_ = up[0];
    writeFd_ = down[1];
  }
  ~RoleChild() {
    Release();
    Wait();
    if (readFd_ >= 0) close(readFd_);
  }
  RoleChild(const RoleChild&) = delete;
  RoleChild& operator=(const RoleChild&) = delete;

  // Lets a role waiting in AwaitGo go on.
  void Go() {
    if (writeFd_ >= 0) (void)!write(writeFd_, "g", 1);
  }
  // What the child reported, or 0 when it died first or said nothing within a minute.
  char Ready() {
    pollfd ready{readFd_, POLLIN, 0};
    int polled;
    do {
      polled = poll(&ready, 1, 60000);
    } while (polled < 0 && errno == EINTR);
    char byte = 0;
    if (polled <= 0 || read(readFd_, &byte, 1) != 1) return 0;
    return byte;
  }
  // Lets the child exit normally.
  void Release() {
    if (writeFd_ >= 0) close(writeFd_);
    writeFd_ = -1;
  }
  void Kill() { child_.Signal(SIGKILL); }
  // Waits a minute at most (then kills it); the exit status as ChildProcess::Wait gives it.
  int Wait() { return child_.Wait(std::chrono::minutes(1)); }

 private:
  testsupport::ChildProcess child_;
  int readFd_ = -1;
  int writeFd_ = -1;
};

// In a role: waits for the parent's Go.
inline void AwaitGo() {
  char go;
  while (read(0, &go, 1) < 0 && errno == EINTR) {
  }
}

// In a role: reports `ready` to the parent.
inline void ReportReady(char ready) { (void)!write(1, &ready, 1); }

// In a role: reports `ready` to the parent and holds until it is released (or gone); returns the exit code.
inline int ReportReadyAndHold(char ready) {
  ReportReady(ready);
  char byte;
  for (;;) {
    const ssize_t n = read(0, &byte, 1);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    return 0;
  }
}
