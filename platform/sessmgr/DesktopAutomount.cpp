#include "DesktopAutomount.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace sessmgr {

namespace {

const char kSchema[] = "org.gnome.desktop.media-handling";
const char kKey[] = "automount";
std::mutex g_mutex;
bool g_held = false;

// Runs a program by its argv (no shell); its standard output, and whether it ended with 0.
bool Run(const std::vector<std::string>& argv, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
    if (out && out->size() < 4096) out->append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool DesktopOffersSwitch() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus && *bus;
}

}  // namespace

bool HoldDesktopAutomount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_held || !DesktopOffersSwitch()) return false;
  std::string value;
  if (!Run({"gsettings", "get", kSchema, kKey}, &value) || value.rfind("true", 0) != 0) return false;
  g_held = Run({"gsettings", "set", kSchema, kKey, "false"}, nullptr);
  return g_held;
}

void RestoreDesktopAutomount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_held) return;
  Run({"gsettings", "set", kSchema, kKey, "true"}, nullptr);
  g_held = false;
}

}  // namespace sessmgr
