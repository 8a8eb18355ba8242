#include "DesktopAutomount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "PrivateFolder.h"
#include "proc.h"

namespace sessmgr {

namespace {

const char kSchema[] = "org.gnome.desktop.media-handling";
const char kKey[] = "automount";
constexpr size_t kMaxMarkerBytes = 256;
std::mutex g_mutex;
bool g_held = false;
std::string g_marker;

bool DesktopOffersSwitch() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus && *bus;
}

// A process as "<pid> <start time>": the start time (in clock ticks since boot, /proc/<pid>/stat) tells
// a process from a later one that was given the same number. Empty when the process is not running.
std::string ProcessStamp(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return {};
  const size_t close = stat.rfind(')');  // the command name may hold blanks and parentheses
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) return std::to_string(pid) + " " + field;
  return {};
}

void WriteMarker() {
  if (g_marker.empty()) return;
  const size_t slash = g_marker.rfind('/');
  // The marker's folder is the user's own (the program's state folder), below its parent.
  if (slash != std::string::npos && slash > 0 && !privdir::MakeOwnFolder(g_marker.substr(0, slash))) return;
  const int fd = ::open(g_marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string stamp = ProcessStamp(::getpid()) + "\n";
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) (void)!::write(fd, stamp.data(), stamp.size());
  ::close(fd);
}

void RemoveMarker() {
  if (!g_marker.empty()) ::unlink(g_marker.c_str());
}

// The marker's holder, or empty when there is no marker (or it cannot be read as one).
std::string ReadMarker(bool* present) {
  *present = false;
  const int fd = ::open(g_marker.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st;
  char buffer[kMaxMarkerBytes];
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    *present = true;
    n = ::read(fd, buffer, sizeof buffer);
  }
  ::close(fd);
  std::string text = n > 0 ? std::string(buffer, size_t(n)) : std::string();
  const size_t end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end);
}

}  // namespace

void SetDesktopAutomountMarker(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_marker = path;
}

bool HoldDesktopAutomount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_held || !DesktopOffersSwitch()) return false;
  std::string value;
  if (proc::RunProgramOutput({"gsettings", "get", kSchema, kKey}, value, 4096) != 0 || value.rfind("true", 0) != 0)
    return false;
  // The marker comes first: whatever ends the program from here on, the next start finds it.
  WriteMarker();
  g_held = proc::RunProgram({"gsettings", "set", kSchema, kKey, "false"}) == 0;
  if (!g_held) RemoveMarker();
  return g_held;
}

void RestoreDesktopAutomount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_held) return;
  if (proc::RunProgram({"gsettings", "set", kSchema, kKey, "true"}) == 0) RemoveMarker();
  g_held = false;
}

bool RecoverDesktopAutomount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_held || g_marker.empty()) return false;
  bool present = false;
  const std::string holder = ReadMarker(&present);
  if (!present) return false;
  const std::string pid = holder.substr(0, holder.find(' '));
  if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos && pid.size() < 10 &&
      ProcessStamp(pid_t(std::stol(pid))) == holder)
    return false;  // its holder still runs
  if (!DesktopOffersSwitch()) return false;  // kept for a start that can reach the desktop's settings
  if (proc::RunProgram({"gsettings", "set", kSchema, kKey, "true"}) != 0) return false;
  RemoveMarker();
  return true;
}

}  // namespace sessmgr
