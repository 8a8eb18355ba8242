// Named mutexes as lock files. Every holder keeps a shared flock on "<name>.lock"; a probe for an
// exclusive lock tells whether anyone holds it. Create, Exists and the last holder's clean-up run under
// an exclusive flock on the runtime folder itself, so a check and the lock that follows are one step and
// the file is never removed while someone is about to lock it.
#include "RuntimePaths.h"
#include "ipc.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ipc {

namespace {

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

int FlockRetrying(int fd, int op) {
  int rc;
  do {
    rc = flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Exclusive lock on the runtime folder for the duration of one mutex operation.
class FolderGuard {
 public:
  explicit FolderGuard(const std::string& folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    if (fd_ >= 0 && FlockRetrying(fd_, LOCK_EX) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FolderGuard() {
    if (fd_ >= 0) close(fd_);
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Opens the lock file without following links and checks that it is a plain file of ours.
int OpenLockFile(const std::string& path, bool create) {
  int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name, bool* alreadyExisted) {
  if (alreadyExisted) *alreadyExisted = false;
  std::string path = detail::PathInRuntimeFolder(name, ".lock");
  if (path.empty()) return nullptr;
  FolderGuard guard(FolderOf(path));
  if (!guard.ok()) return nullptr;
  int fd = OpenLockFile(path, true);
  if (fd < 0) return nullptr;
  bool held = FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0;
  if (held && errno != EWOULDBLOCK) {
    close(fd);
    return nullptr;
  }
  // Under the guard no one else can step in between the probe and the shared lock.
  if (FlockRetrying(fd, LOCK_SH | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  if (alreadyExisted) *alreadyExisted = held;
  return std::unique_ptr<NamedMutex>(new NamedMutex(fd, path));
}

bool NamedMutex::Exists(const std::string& name) {
  std::string path = detail::PathInRuntimeFolder(name, ".lock");
  if (path.empty()) return false;
  FolderGuard guard(FolderOf(path));
  if (!guard.ok()) return false;
  int fd = OpenLockFile(path, false);
  if (fd < 0) return false;
  bool held = FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // also drops the probe's lock
  return held;
}

NamedMutex::~NamedMutex() {
  FolderGuard guard(FolderOf(path_));
  // The last holder removes the file; with the guard held no one can be opening it meanwhile.
  if (guard.ok() && FlockRetrying(fd_, LOCK_EX | LOCK_NB) == 0) unlink(path_.c_str());
  close(fd_);
}

}  // namespace ipc
