#include "IniFileIO.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ini {

namespace {

// Reads at most limit + 1 bytes from fd.
bool ReadFd(int fd, std::string& out, size_t limit) {
  out.clear();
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
    size_t nl = bytes.rfind('\n');
    bytes.resize(nl == std::string::npos ? 0 : nl + 1);
  }
  if (tooLarge) *tooLarge = over;
  return IniDocument::Parse(bytes);
}

// The file a write replaces: the target of a symbolic link, so the link stays.
std::string RealTarget(const std::string& path) {
  char resolved[PATH_MAX];
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(path.c_str(), resolved)) return resolved;
  return path;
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

// Opens and locks the file that is at path now (a writer may rename a new one over it meanwhile).
// -1 with errno ENOENT when missing and not to be created.
int OpenLocked(const std::string& path, bool create) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0) return -1;
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd);
        return -1;
      }
    }
    struct stat held, now;
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino)
      return fd;
    close(fd);  // replaced while we waited: lock the new one
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

IniDocument ReadIni(const std::string& path, bool* tooLarge) {
  if (tooLarge) *tooLarge = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return IniDocument();
  std::string bytes;
  bool ok = ReadFd(fd, bytes, kMaxIniBytes);
  close(fd);
  if (!ok) return IniDocument();
  return ParseBounded(bytes, tooLarge);
}

bool UpdateIni(const std::string& path, bool createIfMissing, const std::function<bool(IniDocument&)>& edit) {
  std::string target = RealTarget(path);
  int fd = OpenLocked(target, createIfMissing);
  if (fd < 0) return errno == ENOENT && !createIfMissing;
  std::string bytes;
  struct stat st;
  if (!ReadFd(fd, bytes, kMaxIniBytes) || fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  bool tooLarge = false;
  IniDocument doc = ParseBounded(bytes, &tooLarge);
  if (tooLarge) {
    std::fprintf(stderr, "tessaro: settings file %s is too large; not changed\n", target.c_str());
    close(fd);
    return false;
  }
  if (!edit(doc)) {
    close(fd);
    return true;
  }
  std::string temp = target + ".tmp~";
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = out >= 0;
  if (ok) {
    ok = fchmod(out, st.st_mode & 07777) == 0 && WriteAll(out, doc.Serialize()) && fsync(out) == 0;
    ok = close(out) == 0 && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
  }
  if (ok) {
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
  }
  close(fd);  // the lock goes with it, after the new file is in place
  return ok;
}

}  // namespace ini
