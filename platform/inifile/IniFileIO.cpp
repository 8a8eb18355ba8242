#include "IniFileIO.h"
#include "IniLines.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "IniEncoding.h"
#include "OutputFile.h"
#include "Utf8.h"

namespace ini {

namespace {

// Opens an existing settings file for reading without blocking: only a regular file is read (a FIFO or
// device in its place is refused with EINVAL); the descriptor is in blocking mode again.
int OpenIniFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  const int flags = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Reads at most limit + 1 bytes from fd.
bool ReadFd(int fd, std::string& out, size_t limit) {
  out.clear();
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(std::min(size_t(st.st_size), limit + 1));  // no regrowth
  char buf[65536];
  while (out.size() <= limit) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    out.append(buf, std::min(size_t(n), limit + 1 - out.size()));
  }
  return true;
}

IniDocument ParseBounded(std::string& bytes, bool* tooLarge) {
  bool over = bytes.size() > kMaxIniBytes;
  if (over) {
    bytes.resize(kMaxIniBytes);
    bytes.resize(WholeLinesLength(bytes));
  }
  if (tooLarge) *tooLarge = over;
  // A file written on Windows in its code page (1252, Western) reads as the characters it holds; a write
  // of such a file writes UTF-8 (IniEncoding.h decides which file that is).
  if (IsWindows1252Text(bytes)) {
    std::string text;
    AppendWindows1252AsUtf8(text, bytes);
    bytes.swap(text);
  }
  return IniDocument::Parse(bytes);
}

// The file a write replaces: the target of the user's own symbolic link (or root's), so the link stays. A
// link of another user is not followed: the write replaces the link itself.
std::string RealTarget(const std::string& path) {
  const uid_t me = geteuid();
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || (st.st_uid != me && st.st_uid != 0)) return at;
    char target[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target) return at;
    const std::string next(target, size_t(n));
    const size_t slash = at.rfind('/');
    at = next[0] == '/' || slash == std::string::npos ? next : at.substr(0, slash + 1) + next;
  }
  return at;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Exclusive lock on the side file "<file>.lock", which no write replaces (the INI file itself is replaced
// by every write, so a lock on its inode would not exclude the next writer). The holder removes the side
// file before it lets go, so none is left beside the INI file; a waiter that then gets the lock of a
// removed side file tries again with the current one. The side file is created 0600: a lock of this user's
// is waited for as long as it is held; one of another user (a side file that is not ours, or one we cannot
// open) only for kForeignLockWait, then the write fails with EBUSY. It is opened without blocking, and
// anything but a regular file there (a FIFO would hold the open forever) fails the write with EINVAL.
constexpr auto kForeignLockWait = std::chrono::seconds(2);

class SideLock {
 public:
  explicit SideLock(const std::string& target) : path_(target + ".lock") {
    const auto deadline = std::chrono::steady_clock::now() + kForeignLockWait;
    auto waitOrGiveUp = [&] {
      if (std::chrono::steady_clock::now() >= deadline) {
        errno = EBUSY;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return true;
    };
    for (;;) {
      fd_ = open(path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
      if (fd_ < 0) {
        if (errno == EACCES && waitOrGiveUp()) continue;
        return;
      }
      struct stat held, now;
      if (fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode)) {
        close(fd_);
        fd_ = -1;
        errno = EINVAL;
        return;
      }
      const bool ours = held.st_uid == getuid();
      int rc;
      while ((rc = flock(fd_, ours ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
      }
      if (rc == 0 && lstat(path_.c_str(), &now) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino)
        return;
      const bool busy = rc != 0 && errno == EWOULDBLOCK;
      close(fd_);
      fd_ = -1;
      if (rc != 0 && !(busy && waitOrGiveUp())) return;
    }
  }
  ~SideLock() {
    if (fd_ < 0) return;
    unlink(path_.c_str());
    close(fd_);
  }
  SideLock(const SideLock&) = delete;
  SideLock& operator=(const SideLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

IniDocument ReadIni(const std::string& path, bool* tooLarge) {
  if (tooLarge) *tooLarge = false;
  int fd = OpenIniFile(path);
  if (fd < 0) return IniDocument();
  std::string bytes;
  bool ok = ReadFd(fd, bytes, kMaxIniBytes);
  close(fd);
  if (!ok) return IniDocument();
  return ParseBounded(bytes, tooLarge);
}

bool UpdateIni(const std::string& path, bool createIfMissing, const std::function<bool(IniDocument&)>& edit) {
  std::string target = RealTarget(path);
  SideLock lock(target);
  if (!lock.Held()) {
    if (errno == EBUSY) {
      std::fprintf(stderr, "tessaro: settings file %s is locked by another user; not changed\n", target.c_str());
      errno = EBUSY;
    }
    return false;
  }
  int fd = OpenIniFile(target);
  const bool existed = fd >= 0;
  if (!existed) {
    if (errno != ENOENT) return false;
    if (!createIfMissing) return true;  // nothing there to delete
  }
  std::string bytes;
  struct stat st {};
  if (existed) {
    bool read = ReadFd(fd, bytes, kMaxIniBytes) && fstat(fd, &st) == 0;
    close(fd);
    if (!read) return false;
  }
  bool tooLarge = false;
  IniDocument doc = ParseBounded(bytes, &tooLarge);
  if (tooLarge) {
    std::fprintf(stderr, "tessaro: settings file %s is too large; not changed\n", target.c_str());
    return false;
  }
  if (!edit(doc) && existed) return true;  // a new file is made even when the edit left it empty
  // A new file gets the usual permissions (the umask applies); a replaced one keeps its own.
  fileplace::OutputFile out(target, existed ? 0600 : 0666);
  bool ok = out.Begin();
  if (ok) {
    ok = (!existed || fchmod(out.Descriptor(), st.st_mode & 07777) == 0) &&
         WriteAll(out.Descriptor(), doc.Serialize());
    ok = ok && out.Commit();  // synced, renamed in the folder it was made in, the folder synced
  }
  return ok;  // the lock goes after the new file is in place
}

}  // namespace ini
