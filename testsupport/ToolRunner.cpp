#include "ToolRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "ChildProcess.h"

namespace testsupport {

namespace {

ToolOutput RunToolOnce(const std::vector<std::string>& argv, bool mergeStderr, std::chrono::milliseconds limit) {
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

// xorriso (1.5.4) now and then crashes in its own end, after its work, while a thread of its burn library still
// runs (about one run in 500, more on a loaded machine); it then reports "UNIX-SIGNAL:  SIGSEGV" and fails. A
// run that only made an image file or read one is run again: its crash says nothing of the files. A run that
// wrote to a drive is not: its session is on the disc.
bool CrashedInItsEndAndCanRunAgain(const std::vector<std::string>& argv, const ToolOutput& run) {
  const std::string program = argv[0].substr(argv[0].find_last_of('/') + 1);
  if ((program != "xorriso" && program != "xorrisofs" && program != "osirrox") || run.status == 0) return false;
  if (run.out.find("UNIX-SIGNAL:") == std::string::npos) return false;
  for (const std::string& arg : argv) {
    if (arg == "-dev" || arg == "-outdev" || arg == "cdrecord" || arg == "-commit" || arg.rfind("dev=", 0) == 0)
      return false;
  }
  return true;
}

}  // namespace

ToolOutput RunTool(const std::vector<std::string>& argv, bool mergeStderr, std::chrono::milliseconds limit) {
  ToolOutput run = RunToolOnce(argv, mergeStderr, limit);
  for (int again = 0; again < 2 && !argv.empty() && CrashedInItsEndAndCanRunAgain(argv, run); ++again)
    run = RunToolOnce(argv, mergeStderr, limit);
  return run;
}

}  // namespace testsupport
