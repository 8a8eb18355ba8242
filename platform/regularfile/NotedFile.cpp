#include "NotedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <deque>

namespace {

std::string Resolve(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

int64_t Nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Someone but me and root may write the folder (its other users or group, or another owner).
bool OthersMayWrite(const struct stat& folder, uid_t me) {
  if (folder.st_mode & (S_IWOTH | S_IWGRP)) return true;
  return folder.st_uid != me && folder.st_uid != 0 && (folder.st_mode & S_IWUSR);
}

void PushNames(std::deque<std::string>& names, const std::string& path) {
  std::deque<std::string> head;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = path.find('/', at);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) head.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  names.insert(names.begin(), head.begin(), head.end());
}

}  // namespace

int64_t FileClockNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Nanoseconds(now);
}

NotedFile NoteFile(const std::string& path) {
  NotedFile noted;
  noted.notedAt = FileClockNow();
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return noted;
  noted.device = uint64_t(st.st_dev);
  noted.inode = uint64_t(st.st_ino);
  noted.size = uint64_t(st.st_size);
  noted.place = Resolve(path);
  return noted;
}

bool ThroughOthersLink(const std::string& path) {
  const uid_t me = ::geteuid();
  std::string done;  // the part resolved so far, without links ("" = the root)
  if (path.empty()) return false;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return false;
    done = cwd;
    if (done == "/") done.clear();
  }
  std::deque<std::string> names;
  PushNames(names, path);
  for (int links = 0; !names.empty();) {
    const std::string name = names.front();
    names.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      done.resize(done.rfind('/') == std::string::npos ? 0 : done.rfind('/'));
      continue;
    }
    const std::string at = done + "/" + name;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return false;  // the opening answers for what is missing
    if (!S_ISLNK(st.st_mode)) {
      done = at;
      continue;
    }
    struct stat folder {};
    if (st.st_uid != me && st.st_uid != 0 && ::lstat(done.empty() ? "/" : done.c_str(), &folder) == 0 &&
        OthersMayWrite(folder, me))
      return true;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target || ++links > 40) return false;
    const std::string to(target, size_t(n));
    if (to[0] == '/') done.clear();
    PushNames(names, to);
  }
  return false;
}

SourceCheck CheckOpenedSource(int fd, const std::string& path, uint64_t device, uint64_t inode, int64_t notedAt,
                              const std::function<std::string()>& placeWhenNoted) {
  struct stat st {};
  if (inode != 0) {
    if (::fstat(fd, &st) != 0) return SourceCheck::kReplaced;
    if (uint64_t(st.st_dev) != device || uint64_t(st.st_ino) != inode) {
      // Another file: taken only where the path led then, through the links it went through then, a file of
      // the user's own saved since (a file moved there keeps its older time).
      if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return SourceCheck::kReplaced;
      if (notedAt != 0 && Nanoseconds(st.st_mtim) < notedAt) return SourceCheck::kReplaced;
      // The kernel's name of what was opened (a file deleted since reads with " (deleted)" and matches nothing).
      char opened[PATH_MAX];
      const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), opened, sizeof opened);
      if (n <= 0 || size_t(n) >= sizeof opened || std::string(opened, size_t(n)) != placeWhenNoted())
        return SourceCheck::kReplaced;
    }
  }
  return ThroughOthersLink(path) ? SourceCheck::kThroughOthersLink : SourceCheck::kAsNoted;
}

int OpenNotedFile(const std::string& path, const NotedFile& noted, OpenRefusal* why, SourceCheck* check) {
  if (check) *check = SourceCheck::kAsNoted;
  const int fd = OpenRegularFile(path.c_str(), O_RDONLY, FileKind::Regular, why);
  if (fd < 0) return -1;
  const SourceCheck result = CheckOpenedSource(fd, path, noted);
  if (result == SourceCheck::kAsNoted) return fd;
  ::close(fd);
  if (check) *check = result;
  if (why) *why = OpenRefusal::Failed;
  errno = EPERM;
  return -1;
}
