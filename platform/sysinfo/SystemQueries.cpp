/*
 * Asks Linux for the distribution's identity, the kernel's names, the memory size and the
 * processors allowed, and can pin the process to one processor. ReadOsRelease loads a file and
 * passes its text to ParseOsRelease, which trims and unquotes each value. The functions share no
 * state, and each call asks the system afresh.
 */
#include <sched.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

#include <fstream>
#include <sstream>

#include "sysinfo.h"

namespace osinfo {
namespace {

constexpr size_t kMaxOsReleaseSize = 64 * 1024;

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// A value as the shell would read it; false for an unterminated quote.
bool Unquote(const std::string& raw, std::string& out) {
  out.clear();
  if (raw.empty()) return true;
  // Only a leading quote matters; a value that starts otherwise is returned whole, with any inner
  // quotes and backslashes.
  char quote = raw[0];
  if (quote != '"' && quote != '\'') {
    out = raw;
    return true;
  }
  for (size_t i = 1; i < raw.size(); ++i) {
    char c = raw[i];
    // Only blanks may follow the closing quote, so "a" b is refused.
    if (c == quote) return Trim(raw.substr(i + 1)).empty();
    // A backslash disappears only before one of these four characters: "a\$b" gives a$b, while
    // "a\nb" keeps its backslash. Single quotes keep every backslash.
    if (quote == '"' && c == '\\' && i + 1 < raw.size() && std::string("\"\\$`").find(raw[i + 1]) != std::string::npos) {
      out += raw[++i];
      continue;
    }
    out += c;
  }
  return false;
}

}  // namespace

bool ParseOsRelease(const std::string& text, OsRelease& out) {
  out = OsRelease{};
  bool any = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string key = line.substr(0, eq);
    std::string value;
    // Unquote may leave part of a value behind when it fails, so it writes to a local and the line
    // is skipped.
    if (!Unquote(Trim(line.substr(eq + 1)), value)) continue;
    std::string* field = nullptr;
    if (key == "ID") field = &out.id;
    else if (key == "NAME") field = &out.name;
    else if (key == "VERSION_ID") field = &out.versionId;
    else if (key == "VERSION") field = &out.version;
    else if (key == "PRETTY_NAME") field = &out.prettyName;
    // A key given twice keeps its last value.
    if (field) {
      *field = value;
      any = true;
    }
  }
  return any;
}

// The second path is also tried when the first file opens but yields no known field.
bool ReadOsRelease(OsRelease& out) {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::string text(kMaxOsReleaseSize, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // Cut to what was read, so no padding NULs reach the parser; of a longer file only the first
    // 65,536 bytes are parsed.
    text.resize(size_t(in.gcount()));
    if (ParseOsRelease(text, out)) return true;
  }
  out = OsRelease{};
  return false;
}

bool GetKernelInfo(KernelInfo& out) {
  struct utsname u {};
  if (uname(&u) != 0) return false;
  out.sysname = u.sysname;
  out.release = u.release;
  out.version = u.version;
  out.machine = u.machine;
  return true;
}

unsigned long long PhysicalMemory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes, so 262,144 units of 4096 are 1 GiB. The cast comes
  // first so that the product is computed in the wider type.
  return static_cast<unsigned long long>(info.totalram) * info.mem_unit;
}

std::vector<int> AllowedProcessors() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

bool BindProcessToProcessor(int cpu) {
  // CPU_SET needs an index within the mask, so the range is checked before it.
  if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  // The calling thread first (threads it starts later inherit the mask), then every other thread of
  // the process, as a process-wide affinity mask would.
  if (sched_setaffinity(0, sizeof set, &set) != 0) return false;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      char* end = nullptr;
      long tid = std::strtol(entry->d_name, &end, 10);
      // Skips "." and "..", which are not numbers. The result is ignored because a thread may have
      // ended since it was listed.
      if (tid > 0 && end && *end == 0) sched_setaffinity(pid_t(tid), sizeof set, &set);
    }
    closedir(tasks);
  }
  return true;
}

}  // namespace osinfo
