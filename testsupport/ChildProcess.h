// A program a test starts as its child: started by clone and exec with everything made before the clone (the
// child makes raw system calls only), ended with the test (SIGKILL when the thread that started it
// ends, and when the ChildProcess goes), and waited for within a bound only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ChildOptions {
  std::vector<std::string> environment;  // "NAME=value" set on top of this process's environment
  int stdinFd = -1;                      // -1: /dev/null
  int stdoutFd = -1;                     // -1: this process's standard output
  int stderrFd = -1;                     // -1: this process's standard error
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();  // a child still running is killed and reaped

  // Starts argv[0] (searched on PATH when it has no slash). False when it cannot start.
  bool Start(const std::vector<std::string>& argv, const ChildOptions& options = {});
  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0; }

  // The exit status once it ended: the exit code, or 128 + n for signal n. Without waiting: nothing while
  // it runs.
  std::optional<int> Poll();
  // Waits at most `limit`; a child still running then is killed. Its status as Poll gives it, or -1 when it
  // had to be killed.
  int Wait(std::chrono::milliseconds limit);
  void Signal(int signal);
  // The signal that ended the child, 0 when it exited.
  int EndingSignal() const { return signal_; }

 private:
  pid_t pid_ = -1;
  int signal_ = 0;
};

// Waits at most `limit` for a child started otherwise; -1 (after SIGKILL and reaping) when it did not end.
int WaitChildWithin(pid_t pid, std::chrono::milliseconds limit);

}  // namespace testsupport
