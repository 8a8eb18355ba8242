#include "NotedFile.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <deque>
#include <utility>

namespace {

int64_t Nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Someone but me and root may write the folder: its other users or group, or another owner, who may give
// herself the write bits again at any moment, whatever they are now.
bool OthersMayWrite(const struct stat& folder, uid_t me) {
  if (folder.st_mode & (S_IWOTH | S_IWGRP)) return true;
  return folder.st_uid != me && folder.st_uid != 0;
}

}  // namespace

int64_t FileClockNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Nanoseconds(now);
}

NotedFile NoteFile(const std::string& path) {
  const int64_t now = FileClockNow();
  // Reached as every source is (no link of another user's in a folder others may write).
  struct stat st {};
  const int fd = path.empty() ? -1 : OpenSourceFile(path, O_PATH, FileKind::Regular, &st);
  if (fd < 0) {
    NotedFile noted;
    noted.notedAt = now;
    return noted;
  }
  NotedFile noted = NoteOpenedFile(fd, st, now);
  ::close(fd);
  return noted;
}

NotedFile NoteOpenedFile(int fd, const struct stat& st, int64_t notedAt) {
  NotedFile noted;
  noted.notedAt = notedAt;
  if (!S_ISREG(st.st_mode)) return noted;
  noted.device = uint64_t(st.st_dev);
  noted.inode = uint64_t(st.st_ino);
  noted.size = uint64_t(st.st_size);
  // The place the kernel names for what was opened.
  char place[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), place, sizeof place);
  if (n > 0 && size_t(n) < sizeof place) noted.place.assign(place, size_t(n));
  return noted;
}

std::string UserName(uint32_t uid) {
  struct passwd entry {}, *found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid_t(uid), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return std::to_string(uid);
}

namespace {

constexpr int kMaxLinks = 40;

bool NotedKindAllowed(const struct stat& st, FileKind kind) {
  return S_ISREG(st.st_mode) || (kind == FileKind::RegularOrBlockDevice && S_ISBLK(st.st_mode));
}

int Fail(OpenRefusal reason, int error, OpenRefusal* why) {
  if (why) *why = reason;
  errno = error;
  return -1;
}

void CloseKeepingErrno(int fd) {
  const int error = errno;
  if (fd >= 0) ::close(fd);
  errno = error;
}

// openat2 with RESOLVE_NO_SYMLINKS: one call where no link lies on the path. -1 with errno ELOOP where one
// does, ENOSYS where the kernel (or a filter) has no openat2.
int OpenNoLinks(int at, const char* path, int flags) {
  static std::atomic<bool> missing{false};
  if (missing.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  struct open_how how {};
  how.flags = uint64_t(flags);
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, at, path, &how, sizeof how);
  if (fd >= 0) return int(fd);
  if (errno == ENOSYS || errno == EPERM || errno == E2BIG) {
    missing.store(true, std::memory_order_relaxed);
    errno = ENOSYS;
  }
  return -1;
}

// The last name in the folder at: looked at without following it, so that what is plainly no file (a
// device, whose opening can act on it) is not even opened; then opened without following a link and checked
// on what opened. *link: the name is a link (or became one meanwhile), nothing opened.
int OpenPlainName(int at, const char* name, int flags, FileKind kind, struct stat* out, OpenRefusal* why, bool& link) {
  link = false;
  struct stat st {};
  if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Fail(errno == ENOENT ? OpenRefusal::Missing : OpenRefusal::Failed, errno, why);
  if (S_ISLNK(st.st_mode)) {
    link = true;
    return -1;
  }
  if (!NotedKindAllowed(st, kind)) return Fail(OpenRefusal::NotRegular, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, why);
  const int fd = ::openat(at, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) {
      link = true;  // became a link since
      return -1;
    }
    return Fail(error == ENOENT ? OpenRefusal::Missing : error == ENXIO ? OpenRefusal::NotRegular
                                                                        : OpenRefusal::Failed,
                error == ENXIO ? EINVAL : error, why);
  }
  if (::fstat(fd, &st) != 0 || !NotedKindAllowed(st, kind)) {
    const bool isDir = S_ISDIR(st.st_mode);
    link = S_ISLNK(st.st_mode);  // O_PATH opens a link that came since
    ::close(fd);
    if (link) return -1;
    return Fail(OpenRefusal::NotRegular, isDir ? EISDIR : EINVAL, why);
  }
  if (!(flags & O_PATH)) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
      const int error = errno;
      ::close(fd);
      return Fail(OpenRefusal::Failed, error, why);
    }
  }
  if (out) *out = st;
  if (why) *why = OpenRefusal::None;
  return fd;
}

// The walk of a path one name at a time from a folder's descriptor.
class Walk {
 public:
  // Starts at the folder open in start: its own descriptor (owned), or one it borrows.
  Walk(int start, bool owned, std::string startPath, RefusedLink* refused)
      : cur_(start), owned_(owned), curPath_(std::move(startPath)), refused_(refused) {}
  // The last name may be of any kind: what it leads to is handed over opened O_PATH (Run with folder true).
  void TakeAnyKind() { anyKind_ = true; }
  ~Walk() {
    if (owned_) CloseKeepingErrno(cur_);
  }

  void Push(const std::string& path) {
    std::deque<std::string> head;
    size_t at = 0;
    while (at <= path.size()) {
      const size_t slash = path.find('/', at);
      const size_t end = slash == std::string::npos ? path.size() : slash;
      if (end > at) head.emplace_back(path, at, end - at);
      at = end + 1;
    }
    names_.insert(names_.begin(), head.begin(), head.end());
  }

  // Walks every name; the last one is opened with flags (a folder: O_PATH, the descriptor handed over).
  int Run(bool folder, int flags, FileKind kind, struct stat* st, OpenRefusal* why) {
    if (cur_ < 0) return Fail(OpenRefusal::Failed, errno, why);
    while (!names_.empty()) {
      std::string name = std::move(names_.front());
      names_.pop_front();
      if (name == ".") continue;
      if (name == "..") {
        const int up = ::openat(cur_, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (up < 0) return Fail(OpenRefusal::Failed, errno, why);
        Enter(up, nullptr);
        const size_t slash = curPath_.rfind('/');
        if (slash != std::string::npos && curPath_.compare(slash, std::string::npos, "/..") != 0 && curPath_ != "/")
          curPath_.resize(slash == 0 ? 1 : slash);
        else
          curPath_ += curPath_.empty() || curPath_.back() == '/' ? ".." : "/..";
        continue;
      }
      if (names_.empty() && !folder) return OpenLast(name, flags, kind, st, why);
      const int fd = ::openat(cur_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      struct stat own {};
      if (fd < 0 || ::fstat(fd, &own) != 0) {
        CloseKeepingErrno(fd);
        return Fail(errno == ENOENT ? OpenRefusal::Missing : OpenRefusal::Failed, errno, why);
      }
      if (S_ISLNK(own.st_mode)) {
        if (!FollowLink(fd, own, name, why)) return -1;
        continue;
      }
      if (!S_ISDIR(own.st_mode)) {
        if (anyKind_ && names_.empty()) {
          if (st) *st = own;
          if (why) *why = OpenRefusal::None;
          return fd;
        }
        ::close(fd);
        return Fail(OpenRefusal::Failed, ENOTDIR, why);
      }
      Enter(fd, &own);
      curPath_ = Join(curPath_, name);
    }
    if (!folder) return Fail(OpenRefusal::NotRegular, EISDIR, why);
    if (st && !curValid_ && ::fstat(cur_, &curStat_) == 0) curValid_ = true;
    if (st) *st = curStat_;
    if (why) *why = OpenRefusal::None;
    if (!owned_) return ::fcntl(cur_, F_DUPFD_CLOEXEC, 0);
    return std::exchange(cur_, -1);
  }

 private:
  static std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
  }

  void Enter(int fd, const struct stat* st) {
    if (owned_) ::close(cur_);
    cur_ = fd;
    owned_ = true;
    curValid_ = st != nullptr;
    if (st) curStat_ = *st;
  }

  // The link open in fd (status own) found as name in the folder being walked: refused, or its target's names
  // walked next. Decided on the link opened, and its target read from it.
  bool FollowLink(int fd, const struct stat& own, const std::string& name, OpenRefusal* why) {
    if (++links_ > kMaxLinks) {
      ::close(fd);
      Fail(OpenRefusal::Failed, ELOOP, why);
      return false;
    }
    const uid_t me = ::geteuid();  // asked only where a link is met
    if (own.st_uid != me && own.st_uid != 0) {
      if (!curValid_ && ::fstat(cur_, &curStat_) == 0) curValid_ = true;
      if (!curValid_ || OthersMayWrite(curStat_, me)) {
        if (refused_) *refused_ = {Join(curPath_, name), uint32_t(own.st_uid)};
        ::close(fd);
        Fail(OpenRefusal::Failed, ELOOP, why);
        return false;
      }
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(fd, "", target, sizeof target);
    ::close(fd);
    if (n <= 0 || size_t(n) >= sizeof target) {
      Fail(OpenRefusal::Failed, n < 0 ? errno : ENAMETOOLONG, why);
      return false;
    }
    if (target[0] == '/') {
      const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (root < 0) {
        Fail(OpenRefusal::Failed, errno, why);
        return false;
      }
      Enter(root, nullptr);
      curPath_ = "/";
    }
    Push(std::string(target, size_t(n)));
    return true;
  }

  int OpenLast(const std::string& name, int flags, FileKind kind, struct stat* out, OpenRefusal* why) {
    bool link = false;
    const int fd = OpenPlainName(cur_, name.c_str(), flags, kind, out, why, link);
    return link ? TakeLink(name, flags, kind, out, why) : fd;
  }

  // The last name is a link (or was one a moment ago): decided on the link opened, then its target walked.
  int TakeLink(const std::string& name, int flags, FileKind kind, struct stat* out, OpenRefusal* why) {
    const int fd = ::openat(cur_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat own {};
    if (fd < 0 || ::fstat(fd, &own) != 0) {
      CloseKeepingErrno(fd);
      return Fail(errno == ENOENT ? OpenRefusal::Missing : OpenRefusal::Failed, errno, why);
    }
    if (!S_ISLNK(own.st_mode)) {
      // Swapped back meanwhile: the name is looked at again (the swaps count as links, so this ends).
      ::close(fd);
      if (++links_ > kMaxLinks) return Fail(OpenRefusal::Failed, ELOOP, why);
      names_.push_front(name);
      return Run(false, flags, kind, out, why);
    }
    if (!FollowLink(fd, own, name, why)) return -1;
    return Run(false, flags, kind, out, why);
  }

  int cur_;
  bool owned_;
  std::string curPath_;
  RefusedLink* refused_;
  std::deque<std::string> names_;
  struct stat curStat_ {};
  bool curValid_ = false;
  bool anyKind_ = false;
  int links_ = 0;
};

// The folder the walk of path starts from, and the path as it is named.
int StartOf(const std::string& path) {
  return ::open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

bool SourceFolder::Open(const std::string& path, RefusedLink* refused) {
  Close();
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  int fd = OpenNoLinks(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && (errno == ELOOP || errno == ENOSYS)) {
    Walk walk(StartOf(path), true, path[0] == '/' ? "/" : "", refused);
    walk.Push(path);
    fd = walk.Run(true, 0, FileKind::Regular, nullptr, nullptr);
  }
  if (fd < 0) return false;
  fd_ = fd;
  path_ = path;
  return true;
}

void SourceFolder::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

int SourceFolder::OpenFile(const std::string& name, int flags, FileKind kind, struct stat* st, OpenRefusal* why,
                           RefusedLink* refused) const {
  if (why) *why = OpenRefusal::None;
  if (fd_ < 0 || name.empty() || (flags & O_CREAT)) return Fail(OpenRefusal::Failed, EINVAL, why);
  // A plain name that is no link: opened at once (the way of nearly every file).
  if (name.find('/') == std::string::npos && name != "." && name != "..") {
    bool link = false;
    const int fd = OpenPlainName(fd_, name.c_str(), flags, kind, st, why, link);
    if (!link) return fd;
  }
  Walk walk(fd_, false, path_, refused);
  walk.Push(name);
  return walk.Run(false, flags, kind, st, why);
}

int OpenSourceFile(const std::string& path, int flags, FileKind kind, struct stat* st, OpenRefusal* why,
                   RefusedLink* refused) {
  if (why) *why = OpenRefusal::None;
  if (path.empty() || (flags & O_CREAT)) return Fail(OpenRefusal::Failed, EINVAL, why);
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  SourceFolder folder;
  const bool opened = folder.Open(slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/")
                                                                                             : path.substr(0, slash),
                                  refused);
  if (!opened) return Fail(errno == ENOENT ? OpenRefusal::Missing : OpenRefusal::Failed, errno, why);
  return folder.OpenFile(name.empty() ? std::string(".") : name, flags, kind, st, why, refused);
}

int OpenSourceEntryAt(int at, const std::string& atPath, const std::string& name, struct stat* st,
                      RefusedLink* refused) {
  if (at < 0 || name.empty()) {
    errno = EINVAL;
    return -1;
  }
  Walk walk(at, false, atPath, refused);
  walk.TakeAnyKind();
  walk.Push(name);
  return walk.Run(true, 0, FileKind::Regular, st, nullptr);
}

bool ThroughOthersLink(const std::string& path, RefusedLink* refused) {
  RefusedLink found;
  struct stat st {};
  const int fd = OpenSourceFile(path, O_PATH, FileKind::Regular, &st, nullptr, &found);
  const bool refusedLink = fd < 0 && errno == ELOOP && !found.path.empty();
  if (fd >= 0) ::close(fd);
  if (refusedLink && refused) *refused = found;
  return refusedLink;
}

SourceCheck CheckOpenedIdentity(int fd, const struct stat& st, uint64_t device, uint64_t inode, int64_t notedAt,
                                const std::function<std::string()>& placeWhenNoted) {
  if (inode == 0 || (uint64_t(st.st_dev) == device && uint64_t(st.st_ino) == inode)) return SourceCheck::kAsNoted;
  // Another file: taken only where the path led then, through the links it went through then, a file of the
  // user's own saved since (a file moved there keeps its older time).
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return SourceCheck::kReplaced;
  if (notedAt != 0 && Nanoseconds(st.st_mtim) < notedAt) return SourceCheck::kReplaced;
  // The kernel's name of what was opened (a file deleted since reads with " (deleted)" and matches nothing).
  char opened[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), opened, sizeof opened);
  if (n <= 0 || size_t(n) >= sizeof opened || std::string(opened, size_t(n)) != placeWhenNoted())
    return SourceCheck::kReplaced;
  return SourceCheck::kAsNoted;
}

SourceCheck CheckOpenedSource(int fd, const std::string& path, uint64_t device, uint64_t inode, int64_t notedAt,
                              const std::function<std::string()>& placeWhenNoted) {
  // What path leads to now without another user's link must be the file open in fd: decided on both opened.
  struct stat opened {}, now {};
  if (::fstat(fd, &opened) != 0) return SourceCheck::kReplaced;
  RefusedLink refused;
  const int reached = OpenSourceFile(path, O_PATH, FileKind::RegularOrBlockDevice, &now, nullptr, &refused);
  if (reached < 0) return !refused.path.empty() ? SourceCheck::kThroughOthersLink : SourceCheck::kReplaced;
  ::close(reached);
  if (now.st_dev != opened.st_dev || now.st_ino != opened.st_ino) return SourceCheck::kReplaced;
  return CheckOpenedIdentity(fd, opened, device, inode, notedAt, placeWhenNoted);
}

int OpenNotedFile(const std::string& path, const NotedFile& noted, OpenRefusal* why, SourceCheck* check,
                  RefusedLink* refused) {
  if (check) *check = SourceCheck::kAsNoted;
  struct stat st {};
  RefusedLink link;
  const int fd = OpenSourceFile(path, O_RDONLY, FileKind::Regular, &st, why, &link);
  if (fd < 0) {
    if (!link.path.empty()) {
      if (check) *check = SourceCheck::kThroughOthersLink;
      if (refused) *refused = link;
    }
    return -1;
  }
  const SourceCheck result =
      CheckOpenedIdentity(fd, st, noted.device, noted.inode, noted.notedAt, [&] { return noted.place; });
  if (result == SourceCheck::kAsNoted) return fd;
  ::close(fd);
  if (check) *check = result;
  if (why) *why = OpenRefusal::Failed;
  errno = EPERM;
  return -1;
}
