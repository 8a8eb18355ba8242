// Starting programs from an argv with posix_spawn. A detached start goes through a short-lived
// intermediate process that spawns the program and exits at once, so the program is adopted by init
// (or the session's subreaper) and this process never has to reap it.
#include "proc.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#if defined(TESSARO_HAVE_SPAWN_ADDCHDIR) && defined(TESSARO_HAVE_SPAWN_ADDCLOSEFROM)
#define TESSARO_SPAWN_ACTIONS 1
#else
#define TESSARO_SPAWN_ACTIONS 0
#endif

namespace proc {

namespace {

constexpr char kNullDevice[] = "/dev/null";

// Everything a start needs, made before any fork so that nothing is allocated afterwards.
class SpawnPlan {
 public:
  // stdoutFd, when not -1, becomes the program's standard output; with quietOutput its standard output and
  // error go to /dev/null instead of this process's.
  SpawnPlan(const std::vector<std::string>& argv, const std::string& folder, int stdoutFd = -1, int stdinFd = -1,
            bool quietOutput = false)
      : folder_(folder), stdout_(stdoutFd), stdin_(stdinFd), quiet_(quietOutput) {
    for (const std::string& arg : argv) args_.push_back(const_cast<char*>(arg.c_str()));
    args_.push_back(nullptr);
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (stdout_ >= 0) posix_spawn_file_actions_adddup2(&actions_, stdout_, 1);
    if (stdin_ >= 0) posix_spawn_file_actions_adddup2(&actions_, stdin_, 0);
    if (quiet_) {
      posix_spawn_file_actions_addopen(&actions_, 1, kNullDevice, O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&actions_, 1, 2);
    }
#if TESSARO_SPAWN_ACTIONS
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    if (!folder_.empty()) posix_spawn_file_actions_addchdir_np(&actions_, folder_.c_str());
#endif
  }
  ~SpawnPlan() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;

  // Starts the program as a child of the calling process; returns 0 or an errno.
  int Spawn(pid_t* pid) const {
#if TESSARO_SPAWN_ACTIONS
    return posix_spawnp(pid, args_[0], &actions_, &attr_, args_.data(), environ);
#else
    return ForkExec(pid);
#endif
  }

 private:
#if !TESSARO_SPAWN_ACTIONS
  // Without the spawn actions for the working folder and for closing descriptors: fork, change folder,
  // close, exec; a close-on-exec pipe carries the errno of a failed step back.
  int ForkExec(pid_t* pid) const {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    pid_t child = fork();
    if (child < 0) {
      int error = errno;
      close(report[0]);
      close(report[1]);
      return error;
    }
    if (child == 0) {
      sigset_t none;
      sigemptyset(&none);
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (stdout_ >= 0 && dup2(stdout_, 1) < 0) {
        int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
      }
      if (stdin_ >= 0 && dup2(stdin_, 0) < 0) {
        int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
      }
      if (quiet_) {
        const int null = open(kNullDevice, O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
          int error = errno;
          (void)!write(report[1], &error, sizeof error);
          _exit(127);
        }
      }
      if (folder_.empty() || chdir(folder_.c_str()) == 0) {
        for (int fd = 3; fd < 1024; ++fd) {
          if (fd != report[1]) close(fd);
        }
        execvp(args_[0], args_.data());
      }
      int error = errno;
      (void)!write(report[1], &error, sizeof error);
      _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t n;
    do {
      n = read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == sizeof error) {
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
      return error;
    }
    *pid = child;
    return 0;
  }
#endif

  std::string folder_;
  int stdout_ = -1;
  int stdin_ = -1;
  bool quiet_ = false;
  std::vector<char*> args_;
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

int ValidArgv(const std::vector<std::string>& argv, const std::string& folder) {
  if (argv.empty() || argv[0].empty()) return EINVAL;
  // An embedded NUL would silently cut an argument short.
  for (const std::string& arg : argv) {
    if (arg.find('\0') != std::string::npos) return EINVAL;
  }
  return folder.find('\0') != std::string::npos ? EINVAL : 0;
}

pid_t WaitRetrying(pid_t pid, int* status) {
  pid_t rc;
  do {
    rc = waitpid(pid, status, 0);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

StartResult StartDetached(const SpawnPlan& plan) {
  StartResult result;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.error = errno;
    return result;
  }
  pid_t middle = fork();
  if (middle < 0) {
    result.error = errno;
    close(report[0]);
    close(report[1]);
    return result;
  }
  if (middle == 0) {
    struct {
      int error;
      pid_t pid;
    } outcome{0, -1};
    outcome.error = plan.Spawn(&outcome.pid);
    (void)!write(report[1], &outcome, sizeof outcome);
    _exit(0);
  }
  close(report[1]);
  struct {
    int error;
    pid_t pid;
  } outcome{EIO, -1};
  ssize_t n;
  do {
    n = read(report[0], &outcome, sizeof outcome);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  WaitRetrying(middle, nullptr);
  if (n != sizeof outcome) outcome = {EIO, -1};
  result.started = outcome.error == 0;
  result.error = outcome.error;
  result.pid = result.started ? outcome.pid : -1;
  return result;
}

}  // namespace

StartResult StartProgram(const std::vector<std::string>& argv, const std::string& workingFolder, StartMode mode) {
  StartResult result;
  result.error = ValidArgv(argv, workingFolder);
  if (result.error) return result;
  // A detached program may outlive this process: it must not hold this process's output (a pipe its
  // reader waits on to end), so its output goes to /dev/null.
  SpawnPlan plan(argv, workingFolder, -1, -1, mode == StartMode::Detached);
  if (mode == StartMode::Detached) return StartDetached(plan);
  pid_t pid = -1;
  result.error = plan.Spawn(&pid);
  result.started = result.error == 0;
  result.pid = result.started ? pid : -1;
  return result;
}

int WaitProgram(int pid) {
  if (pid <= 0) return -1;
  int status = 0;
  if (WaitRetrying(pid, &status) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgram(const std::vector<std::string>& argv, const std::string& workingFolder) {
  StartResult started = StartProgram(argv, workingFolder, StartMode::Waitable);
  return started.started ? WaitProgram(started.pid) : -1;
}

int RunProgramOutput(const std::vector<std::string>& argv, std::string& out, size_t maxBytes) {
  out.clear();
  if (ValidArgv(argv, {}) != 0) return -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = -1;
  int error;
  {
    SpawnPlan plan(argv, {}, fds[1]);
    error = plan.Spawn(&pid);
  }
  close(fds[1]);
  if (error == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (out.size() < maxBytes) out.append(buffer, std::min(size_t(n), maxBytes - out.size()));
    }
  }
  close(fds[0]);
  return error == 0 ? WaitProgram(pid) : -1;
}

int RunProgramWithInput(const std::vector<std::string>& argv, const std::string& input, std::string& out,
                        size_t maxBytes) {
  out.clear();
  if (ValidArgv(argv, {}) != 0) return -1;
  int in[2], output[2];
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  pid_t pid = -1;
  int error;
  {
    SpawnPlan plan(argv, {}, output[1], in[0]);
    error = plan.Spawn(&pid);
  }
  close(in[0]);
  close(output[1]);
  if (error == 0) {
    // The input is small (a secret, a line): written whole before the output is read. A program that
    // stops reading early raises SIGPIPE, which is held back here and dropped.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = write(in[1], input.data() + done, input.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !sigismember(&previous, SIGPIPE)) {
      const timespec none{0, 0};
      sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  close(in[1]);
  if (error == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(output[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (out.size() < maxBytes) out.append(buffer, std::min(size_t(n), maxBytes - out.size()));
    }
  }
  close(output[0]);
  return error == 0 ? WaitProgram(pid) : -1;
}

bool OpenWithDesktop(const std::string& pathOrUrl) {
  if (pathOrUrl.empty()) return false;
  return StartProgram({"xdg-open", pathOrUrl}, {}, StartMode::Detached).started;
}

bool SearchInFolder(const std::string& folder) {
  if (folder.empty()) return false;
  const std::vector<std::vector<std::string>> searchers = {
      {"catfish", "--path=" + folder},
      {"kfind", folder},
      {"mate-search-tool", "--path=" + folder},
      {"gnome-search-tool", "--path=" + folder},
  };
  for (const std::vector<std::string>& argv : searchers)
    if (StartProgram(argv, folder, StartMode::Detached).started) return true;
  return false;
}

}  // namespace proc
