// A child process for cross-process tests: runs `body` after fork, then waits for the parent's word
// before it exits (or exits at once when it never gets one).
#pragma once

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class ForkedChild {
 public:
  // body runs in the child; it returns the byte reported to the parent once it is ready.
  explicit ForkedChild(const std::function<char()>& body) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Pipe ends of earlier children must not keep those children waiting for an end of file.
      for (int fd : ParentEnds()) close(fd);
      close(up[0]);
      close(down[1]);
      char ready = body();
      (void)!write(up[1], &ready, 1);
      char go;
      (void)!read(down[0], &go, 1);
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    readFd_ = up[0];
    writeFd_ = down[1];
    ParentEnds().push_back(readFd_);
    ParentEnds().push_back(writeFd_);
  }
  ~ForkedChild() {
    if (pid_ > 0) {
      Release();
      Wait();
    }
    if (readFd_ >= 0) Forget(readFd_);
  }
  // What the child reported, or 0 when it died first.
  char Ready() {
    char ready = 0;
    if (read(readFd_, &ready, 1) != 1) return 0;
    return ready;
  }
  // Lets the child exit normally.
  void Release() {
    if (writeFd_ >= 0) Forget(writeFd_);
    writeFd_ = -1;
  }
  void Kill() { kill(pid_, SIGKILL); }
  void Wait() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  static std::vector<int>& ParentEnds() {
    static std::vector<int> ends;
    return ends;
  }
  static void Forget(int fd) {
    close(fd);
    std::erase(ParentEnds(), fd);
  }

  pid_t pid_ = -1;
  int readFd_ = -1;
  int writeFd_ = -1;
};
