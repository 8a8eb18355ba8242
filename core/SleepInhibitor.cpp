#include "SleepInhibitor.h"

#include <unistd.h>

#include <csignal>
#include <fstream>

#include "proc.h"

SleepInhibitor::~SleepInhibitor() { Release(); }

std::vector<std::string> SleepInhibitor::InhibitArgv(const std::string& why) {
  return {"systemd-inhibit", "--what=sleep:idle", "--who=Tessaro", "--why=" + why, "--mode=block",
          // The held program ends with this process, so a crash never leaves the hold behind.
          "tail", "--pid=" + std::to_string(::getpid()), "-f", "/dev/null"};
}

bool SleepInhibitor::Hold(const std::string& why) {
  if (pid_ > 0) return true;
  proc::StartResult started = proc::StartProgram(InhibitArgv(why), {}, proc::StartMode::Waitable);
  if (!started.started) return false;
  pid_ = started.pid;
  return true;
}

void SleepInhibitor::Release() {
  if (pid_ <= 0) return;
  // Ending the held program lets systemd-inhibit end by itself; without a child it is ended directly.
  std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
  bool any = false;
  for (int child = 0; children >> child;) {
    ::kill(child, SIGTERM);
    any = true;
  }
  if (!any) ::kill(pid_, SIGTERM);
  proc::WaitProgram(pid_);
  pid_ = -1;
}
