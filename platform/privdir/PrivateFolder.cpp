#include "PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace privdir {

namespace {

std::mutex g_mutex;
std::string g_refused;
bool g_reported = false;

bool IsPrivate(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] == '/' ? tmp : "/tmp";
}

bool MakePrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivate(path);
}

std::string PrivateFallback(const std::string& refused, const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_refused.empty() && !g_reported) g_refused = refused;
  }
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string base;
  if (cache && cache[0] == '/') {
    base = cache;
  } else if (home && home[0] == '/') {
    base = std::string(home) + "/.cache";
  } else {
    return {};
  }
  // The cache folder may not exist yet (a new home, XDG_CACHE_HOME named before it was made): made as the
  // desktop makes it, private to the user; folders that exist are left as they are.
  for (size_t slash = base.find('/', 1);; slash = base.find('/', slash + 1)) {
    const std::string part = base.substr(0, slash);
    mkdir(part.c_str(), 0700);
    if (slash == std::string::npos) break;
  }
  const std::string folder = base + "/" + name;
  return MakePrivateFolder(folder) ? folder : std::string();
}

std::string SessionFolder(const std::string& runtimeName, const std::string& sharedName,
                          const std::string& fallbackName) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    const std::string folder = std::string(runtime) + "/" + runtimeName;
    return MakePrivateFolder(folder) ? folder : std::string();
  }
  const std::string folder = TempRoot() + "/" + sharedName + "-" + std::to_string(getuid());
  return MakePrivateFolder(folder) ? folder : PrivateFallback(folder, fallbackName);
}

std::string TakeRefusedFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_reported) return {};
  if (!g_refused.empty()) g_reported = true;
  return g_refused;
}

void ForgetRefusedFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_refused.clear();
  g_reported = false;
}

}  // namespace privdir
