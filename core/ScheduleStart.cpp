// Starting a scheduled command and the connectivity check.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ScheduledActions.h"
#include "proc.h"

namespace {

bool LooksLikeUrl(const CString& text) {
  const size_t colon = text.find(':');
  if (colon == CString::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return text.compare(colon, 3, "://") == 0 || text.compare(0, colon, "mailto") == 0;
}

bool IsExecutableFile(const CString& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A bare program name found on PATH.
bool OnPath(const CString& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && IsExecutableFile(folder + "/" + name)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitScheduleParameters(const CString& params) {
  std::vector<std::string> args;
  std::string current;
  bool inToken = false, quoted = false;
  for (size_t i = 0; i < params.size(); ++i) {
    const char c = params[i];
    if (c == '"') {
      if (quoted && i + 1 < params.size() && params[i + 1] == '"') {
        current += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      inToken = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inToken) args.push_back(current);
      current.clear();
      inToken = false;
    } else {
      current += c;
      inToken = true;
    }
  }
  if (inToken) args.push_back(current);
  return args;
}

bool StartScheduledCommand(const CString& /*verb*/, const CString& file, const CString& params, int /*show*/) {
  if (file.empty()) return false;
  if (LooksLikeUrl(file)) return proc::OpenWithDesktop(file);
  const bool hasSlash = file.find('/') != CString::npos;
  if ((hasSlash && IsExecutableFile(file)) || (!hasSlash && OnPath(file))) {
    std::vector<std::string> argv{file};
    for (std::string& arg : SplitScheduleParameters(params)) argv.push_back(std::move(arg));
    return proc::StartProgram(argv).started;
  }
  struct stat st {};
  if (stat(file.c_str(), &st) == 0) return proc::OpenWithDesktop(file);  // a document or folder
  return false;
}

bool HasInternetConnection() {
  // IPv4: a default route on an interface other than loopback.
  std::ifstream v4("/proc/net/route");
  std::string line;
  std::getline(v4, line);  // header
  while (std::getline(v4, line)) {
    std::istringstream fields(line);
    std::string iface, destination;
    if (fields >> iface >> destination && destination == "00000000" && iface != "lo") return true;
  }
  // IPv6: a default route (::/0) on an interface other than loopback.
  std::ifstream v6("/proc/net/ipv6_route");
  while (std::getline(v6, line)) {
    std::istringstream fields(line);
    std::string dest, destLen, word, iface;
    if (!(fields >> dest >> destLen)) continue;
    for (int i = 0; i < 8 && fields >> word; ++i) {
    }
    iface = word;
    if (dest == std::string(32, '0') && destLen == "00" && iface != "lo") return true;
  }
  return false;
}
