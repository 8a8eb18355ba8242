#include "PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace privdir {

namespace {

// A refused folder, named to the user once: the first refusal is kept until it was taken.
struct RefusedOnce {
  std::string folder;
  bool reported = false;

  void Note(const std::string& refused) {
    if (folder.empty() && !reported) folder = refused;
  }
  std::string Take() {
    if (reported) return {};
    if (!folder.empty()) reported = true;
    return folder;
  }
  void Forget() { *this = RefusedOnce{}; }
};

std::mutex g_mutex;
RefusedOnce g_refused;     // a private folder in a shared place
RefusedOnce g_refusedOwn;  // one of the user's own folders

enum class Reach {
  kClosed,        // no one else may even look in (folders in places every user shares)
  kOwnerWrites,   // no one else may write (the user's own folders below the home)
};

// The folder open at fd is this user's and open to no one else beyond reach.
bool Fits(int fd, Reach reach) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  const mode_t others = reach == Reach::kClosed ? (S_IRWXG | S_IRWXO) : (S_IWGRP | S_IWOTH);
  return (st.st_mode & others) == 0;
}

// The one maker: name in the folder at dir made 0700, or the one found there taken only when it fits; its
// descriptor, or -1 (errno EACCES when refused). The mode of what was found is never changed.
int OpenOrMake(int dir, const char* name, Reach reach) {
  if (::mkdirat(dir, name, 0700) != 0 && errno != EEXIST) return -1;
  const int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) errno = EACCES;  // a link or no folder at the name
    return -1;
  }
  if (Fits(fd, reach)) return fd;
  ::close(fd);
  errno = EACCES;
  return -1;
}

// The user's own base folder: missing folders up to it made 0700 as the desktop makes them, existing ones
// left as they are.
void MakeBase(const std::string& base) {
  for (size_t slash = base.find('/', 1);; slash = base.find('/', slash + 1)) {
    const std::string part = base.substr(0, slash);
    ::mkdir(part.c_str(), 0700);
    if (slash == std::string::npos) break;
  }
}

void NoteRefusedOwn(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_refusedOwn.Note(folder);
}

}  // namespace

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] == '/' ? tmp : "/tmp";
}

bool MakePrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  const int fd = OpenOrMake(AT_FDCWD, path.c_str(), Reach::kClosed);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool MakeOwnFolder(const std::string& base, const std::string& path) {
  std::string top = base;
  while (top.size() > 1 && top.back() == '/') top.pop_back();
  if (top.empty() || top.front() != '/' || path.size() <= top.size() + 1 ||
      path.compare(0, top.size(), top) != 0 || (top != "/" && path[top.size()] != '/')) {
    errno = EINVAL;
    return false;
  }
  MakeBase(top);
  int dir = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // the user's own place, links and all
  if (dir < 0) return false;
  for (size_t begin = top.size(); begin < path.size();) {
    while (begin < path.size() && path[begin] == '/') ++begin;
    if (begin == path.size()) break;
    const size_t end = std::min(path.find('/', begin), path.size());
    const std::string name = path.substr(begin, end - begin);
    errno = EINVAL;  // "." and ".." lead out of the folder made
    const int inner = name == "." || name == ".." ? -1 : OpenOrMake(dir, name.c_str(), Reach::kOwnerWrites);
    const int error = errno;
    ::close(dir);
    if (inner < 0) {
      if (error == EACCES) NoteRefusedOwn(path.substr(0, end));
      errno = error;
      return false;
    }
    dir = inner;
    begin = end;
  }
  ::close(dir);
  return true;
}

bool MakeOwnFolder(const std::string& path) {
  std::string own = path;
  while (own.size() > 1 && own.back() == '/') own.pop_back();
  const size_t slash = own.rfind('/');
  if (slash == std::string::npos || slash + 1 == own.size()) {
    errno = EINVAL;
    return false;
  }
  return MakeOwnFolder(slash == 0 ? "/" : own.substr(0, slash), own);
}

std::string PrivateFallback(const std::string& refused, const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_refused.Note(refused);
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
  // The cache folder may not exist yet (a new home, XDG_CACHE_HOME named before it was made).
  MakeBase(base);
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
  return g_refused.Take();
}

void ForgetRefusedFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_refused.Forget();
}

std::string TakeRefusedOwnFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_refusedOwn.Take();
}

void ForgetRefusedOwnFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_refusedOwn.Forget();
}

}  // namespace privdir
