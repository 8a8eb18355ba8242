/*
 * Runs a program as a child process with chosen descriptors and environment, then collects its
 * exit status or kills it at a time limit. Start prepares everything in the parent and launches
 * ChildUntilExec, which shares the parent's memory until its exec. A positive pid_ marks a child
 * not yet collected; Poll and Wait set it to -1 once done, so that a later call cannot reach a
 * process that got the same number. Destroying or overwriting an object that still holds a running
 * child kills that child.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// Returns an empty string when nothing executable is found. The search is done in the parent, so
// the child needs only a plain execve, and a missing program makes Start fail instead of ending a
// child.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty entry, as in "/bin::/usr/bin", means the current folder.
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

// This process's environment with the given entries set on top.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& set) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    // Names are compared whole, up to the "=": "PATH=/x" replaces an inherited PATH but leaves
    // PATHEXT alone.
    for (const std::string& own : set) replaced = replaced || own.substr(0, own.find('=')) == name;
    if (!replaced) merged.push_back(text);
  }
  merged.insert(merged.end(), set.begin(), set.end());
  return merged;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the exec.
// The closing null marks the end for execve.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A signal death is told as a shell does: SIGKILL, number 9, gives 137.
int StatusCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// What the child needs, all made before it starts.
struct StartPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  int in, out, err;  // -1: keep this process's
  pid_t parent;
};

// The kernel's own form of a signal action.
struct KernelSignalAction {
  // The order and sizes of these fields must match what the rt_sigaction system call reads, which
  // is not the C library's struct sigaction.
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

// The child until its exec. It shares the test process's memory (a fork would copy the page tables of a
// large sanitized process for every tool a test runs), so it makes raw system calls only, through no
// sanitizer hook, and writes nothing but its own stack (and the errno of the thread that started it, which
// waits meanwhile and reads none).
__attribute__((no_sanitize("address", "undefined"))) int ChildUntilExec(void* argument) {
  const StartPlan* plan = static_cast<const StartPlan*>(argument);
  syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  // If the parent ended before the death signal was set, that signal would never come; the changed
  // parent id reveals this.
  if (syscall(SYS_getppid) != plan->parent) syscall(SYS_exit, 127);
  // dup3 fails when both descriptors are equal, so one already in its place is skipped. The copies
  // carry no close-on-exec flag and survive the exec.
  if (plan->in > 0 && syscall(SYS_dup3, plan->in, 0, 0) < 0) syscall(SYS_exit, 127);
  if (plan->out >= 0 && plan->out != 1 && syscall(SYS_dup3, plan->out, 1, 0) < 0) syscall(SYS_exit, 127);
  if (plan->err >= 0 && plan->err != 2 && syscall(SYS_dup3, plan->err, 2, 0) < 0) syscall(SYS_exit, 127);
  // Where close_range is unavailable, descriptors up to 4095 are closed one by one.
  if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
    for (int fd = 3; fd < 4096; ++fd) syscall(SYS_close, fd);
  KernelSignalAction standard;
  standard.handler = SIG_DFL;
  standard.flags = 0;
  standard.restorer = nullptr;
  standard.mask = 0;
  // An exec keeps ignored signals ignored, so they are reset here. This must come before the mask
  // is opened, or a handler of the parent could run in the shared memory.
  for (int signal = 1; signal < NSIG; ++signal)
    syscall(SYS_rt_sigaction, signal, &standard, nullptr, sizeof standard.mask);
  const unsigned long none = 0;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
  syscall(SYS_execve, plan->program, plan->argv, plan->envp);
  // Reached only when execve failed. The raw exit runs no exit handlers, which would act on the
  // parent's memory.
  syscall(SYS_exit, 127);
  return 127;
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0) Wait(std::chrono::milliseconds(0));
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Wait(std::chrono::milliseconds(0));
}

// True means that a child was created, not that its exec worked: a failed exec shows later as exit
// code 127. A second start is refused while a child is uncollected.
bool ChildProcess::Start(const std::vector<std::string>& argv, const ChildOptions& options) {
  if (pid_ > 0 || argv.empty()) return false;
  const std::string program = FindProgram(argv[0]);
  if (program.empty()) return false;
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = MergedEnvironment(options.environment);
  std::vector<char*> argp = Pointers(args), envp = Pointers(environment);
  // Without a given input the child reads end of file at once instead of waiting on the terminal.
  const int devNull = options.stdinFd < 0 ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
  const int in = options.stdinFd >= 0 ? options.stdinFd : devNull;
  const StartPlan plan{program.c_str(), argp.data(), envp.data(), in, options.stdoutFd, options.stderrFd, getpid()};

  // A stack of its own for the child; every signal held until it has set its own (default) actions.
  constexpr size_t kChildStack = 64 * 1024;
  void* stack = mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  pid_t pid = -1;
  if (stack != MAP_FAILED) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    // The stack grows downwards, so its upper end is passed. CLONE_VFORK holds this thread until
    // the child's exec or exit; only therefore may the plan and strings be locals and the stack be
    // unmapped right after. Descriptors and signal actions are not shared, so the child's changes
    // leave the parent's alone.
    pid = clone(ChildUntilExec, static_cast<char*>(stack) + kChildStack, CLONE_VM | CLONE_VFORK | SIGCHLD,
                const_cast<StartPlan*>(&plan));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    munmap(stack, kChildStack);
  }
  if (devNull >= 0) close(devNull);
  if (pid < 0) return false;
  pid_ = pid;
  return true;
}

// An empty result means still running, or no child to ask about. The status is handed out once; -1
// stands for a failed waitpid.
std::optional<int> ChildProcess::Poll() {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == 0 || (done < 0 && errno == EINTR)) return std::nullopt;
  pid_ = -1;
  if (done < 0) return -1;
  signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return StatusCode(status);
}

// Looks at least once, even with a limit of 0, so a child that has already ended still gives its
// own code. One that outlasts the limit is killed and gives -1.
int ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (std::optional<int> code = Poll()) return *code;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int code = WaitChildWithin(pid_, std::chrono::milliseconds(0));
  signal_ = SIGKILL;
  pid_ = -1;
  return code;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

int WaitChildWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return StatusCode(status);
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  // The killed child is still collected, so that no zombie remains; a wait interrupted by a signal
  // is repeated.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

}  // namespace testsupport
