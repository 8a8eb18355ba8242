#include "ToolRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "ChildProcess.h"

namespace testsupport {

ToolOutput RunTool(const std::vector<std::string>& argv, bool mergeStderr, std::chrono::milliseconds limit) {
  ToolOutput result;
  int fds[2];
  if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0) return result;
  ChildOptions options;
  options.stdoutFd = fds[1];
  if (mergeStderr) options.stderrFd = fds[1];
  ChildProcess tool;
  const bool started = tool.Start(argv, options);
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return result;
  }
  // Read until the end of the output or the limit, whichever comes first: a tool that hangs, or a program it
  // left running that holds the pipe, ends the read at the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.out += "\n[the tool did not end within its time limit]\n";
      break;
    }
    pollfd ready{fds[0], POLLIN, 0};
    const int polled = poll(&ready, 1, int(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buf, size_t(n));
  }
  close(fds[0]);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  const int code = tool.Wait(std::max(left, std::chrono::milliseconds(0)));
  result.status = code == 127 || tool.EndingSignal() != 0 ? -1 : code;
  return result;
}

}  // namespace testsupport
