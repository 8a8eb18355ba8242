#include "RunFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace privdir {

namespace {

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

struct Entry {
  std::string chosen;
  pid_t maker = 0;           // the process that made own (a forked child only forgets it)
  RunFolder own;             // made by this process
  std::string name, real;    // adopted: made by someone else
  const std::string& Name() const { return own.Made() ? own.Name() : name; }
  const std::string& Real() const { return own.Made() ? own.Real() : real; }
};

// Kept for the exit handler, never destroyed.
struct Registry {
  std::mutex lock;
  std::vector<Entry> entries;
  bool exitHandler = false;
};

Registry& TheRegistry() {
  static Registry& registry = *new Registry;
  return registry;
}

void DropAtExit() { DropRunFolders(); }

}  // namespace

RunFolder::~RunFolder() { Drop(); }

RunFolder::RunFolder(RunFolder&& other) noexcept
    : fd_(other.fd_), real_(std::move(other.real_)), name_(std::move(other.name_)) {
  other.fd_ = -1;
}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept {
  if (this != &other) {
    Drop();
    fd_ = other.fd_;
    real_ = std::move(other.real_);
    name_ = std::move(other.name_);
    other.fd_ = -1;
  }
  return *this;
}

bool RunFolder::Make(const std::string& parent, const std::string& stem) {
  Drop();
  const std::string folder = WithoutTrailingSeparators(parent);
  if (folder.empty()) {
    errno = ENOENT;
    return false;
  }
  std::string pattern = (folder == "/" ? std::string() : folder) + "/" + stem + "XXXXXX";
  if (!::mkdtemp(pattern.data())) return false;
  const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    if (fd >= 0) ::close(fd);  // someone put a folder of theirs at the name made: nothing goes there
    errno = EACCES;
    return false;
  }
  fd_ = fd;
  real_ = pattern;
  const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(fd_) + "/";
  name_ = ::access(viaDescriptor.c_str(), W_OK | X_OK) == 0 ? viaDescriptor : real_ + "/";
  return true;
}

void RunFolder::Forget() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RunFolder::Drop() {
  if (fd_ < 0) return;
  const int copy = ::dup(fd_);
  if (DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr) {
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    ::closedir(dir);
    for (const std::string& leaf : names) ::unlinkat(fd_, leaf.c_str(), 0);
  } else if (copy >= 0) {
    ::close(copy);
  }
  struct stat own {}, named {};
  if (::fstat(fd_, &own) == 0 && ::lstat(real_.c_str(), &named) == 0 && own.st_dev == named.st_dev &&
      own.st_ino == named.st_ino)
    ::rmdir(real_.c_str());
  ::close(fd_);
  fd_ = -1;
}

namespace {
const Entry* Known(const Registry& r, const std::string& chosen) {
  for (const Entry& e : r.entries)
    if (e.chosen == chosen || e.Name() == chosen + "/" || e.Real() == chosen) return &e;
  return nullptr;
}
}  // namespace

std::string KnownRunFolder(const std::string& chosenFolder) {
  const std::string chosen = WithoutTrailingSeparators(chosenFolder);
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  const Entry* e = chosen.empty() ? nullptr : Known(r, chosen);
  return e ? e->Name() : std::string();
}

std::string ProcessRunFolder(const std::string& chosenFolder, const std::string& stem) {
  const std::string chosen = WithoutTrailingSeparators(chosenFolder);
  if (chosen.empty()) return {};
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (const Entry* known = Known(r, chosen)) return known->Name();
  Entry e;
  e.chosen = chosen;
  if (!e.own.Make(chosen, stem)) return {};
  e.maker = ::getpid();
  if (!r.exitHandler) r.exitHandler = std::atexit(DropAtExit) == 0;
  r.entries.push_back(std::move(e));
  return r.entries.back().Name();
}

void AdoptRunFolder(const std::string& chosen, const std::string& name, const std::string& real) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  Entry e;
  e.chosen = WithoutTrailingSeparators(chosen);
  e.name = name;
  e.real = WithoutTrailingSeparators(real);
  r.entries.push_back(std::move(e));
}

std::string RealRunName(const std::string& path) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const Entry& e : r.entries)
    if (e.Name() != e.Real() + "/" && StartsWith(path, e.Name())) return e.Real() + "/" + path.substr(e.Name().size());
  return path;
}

std::string OpenedRunName(const std::string& path) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const Entry& e : r.entries)
    if (StartsWith(path, e.Real() + "/")) return e.Name() + path.substr(e.Real().size() + 1);
  return path;
}

std::string ShownRunNames(const std::string& text) {
  std::string shown = text;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const Entry& e : r.entries) {
    const std::string real = e.Real() + "/";
    if (e.Name() == real) continue;
    for (size_t at = shown.find(e.Name()); at != std::string::npos; at = shown.find(e.Name(), at + real.size()))
      shown.replace(at, e.Name().size(), real);
  }
  return shown;
}

bool RemoveInRunFolder(const std::string& folder, const std::string& leaf) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const Entry& e : r.entries)
    if (e.own.Made() && e.maker == ::getpid() && e.own.Real() == WithoutTrailingSeparators(folder)) {
      ::unlinkat(e.own.Fd(), leaf.c_str(), 0);
      return true;
    }
  return false;
}

void DropRunFolders() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (Entry& e : r.entries)
    if (e.maker == ::getpid()) e.own.Drop();
    else e.own.Forget();  // a folder of the process this one was forked from stays as it is
  r.entries.clear();
}

namespace {

// Deepest folder level emptied inside a run folder of an ended run.
constexpr int kMaxRunFolderDepth = 32;

// Empties the folder open at fd, its subfolders through their own descriptors (links are removed, never
// followed); false when something stayed.
bool EmptyThrough(int fd, int depth) {
  const int copy = ::dup(fd);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0) ::close(copy);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  ::closedir(dir);
  bool empty = true;
  for (const std::string& leaf : names) {
    if (::unlinkat(fd, leaf.c_str(), 0) == 0) continue;
    const int sub = depth < kMaxRunFolderDepth
                        ? ::openat(fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                        : -1;
    bool removed = false;
    if (sub >= 0) {
      removed = EmptyThrough(sub, depth + 1) && ::unlinkat(fd, leaf.c_str(), AT_REMOVEDIR) == 0;
      ::close(sub);
    }
    empty = empty && removed;
  }
  return empty;
}

}  // namespace

bool RemoveEndedRunFolder(const std::string& folder, const std::string& stem) {
  const std::string real = WithoutTrailingSeparators(folder);
  const size_t slash = real.rfind('/');
  if (slash == std::string::npos || real.compare(slash + 1, stem.size(), stem) != 0) return false;
  const int fd = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  struct stat own {}, named {};
  bool removed = false;
  // Only a run folder as this user makes them: the user's, closed to everyone else.
  if (::fstat(fd, &own) == 0 && own.st_uid == ::geteuid() && (own.st_mode & 077) == 0 && EmptyThrough(fd, 0) &&
      ::lstat(real.c_str(), &named) == 0 && own.st_dev == named.st_dev && own.st_ino == named.st_ino)
    removed = ::rmdir(real.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace privdir
