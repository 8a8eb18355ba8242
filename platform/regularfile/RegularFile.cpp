/*
 * Turns a path into a descriptor only after two checks of the file type: one on the name before
 * open, one with fstat on what was really opened. The flag-based OpenRegularFile does this work;
 * the stream form maps a stdio mode to flags and wraps the descriptor, and the status form
 * translates the refusal reason for ReadRegularFile. Failures leave through Refuse, which sets the
 * reason and errno together, so callers may rely on both after -1.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

bool KindAllowed(const struct stat& st, FileKind kind) {
  return S_ISREG(st.st_mode) || (kind == FileKind::RegularOrBlockDevice && S_ISBLK(st.st_mode));
}

// Sets errno last and returns -1, so a caller can return its result directly; why may be null.
int Refuse(OpenRefusal reason, int error, OpenRefusal* why) {
  if (why) *why = reason;
  errno = error;
  return -1;
}

}  // namespace

int OpenRegularFile(const char* path, int flags, FileKind kind, OpenRefusal* why) {
  if (why) *why = OpenRefusal::None;
  if (!path || !*path || (flags & O_CREAT)) return Refuse(OpenRefusal::Failed, EINVAL, why);
  // A name that is plainly something else is not even opened (opening a device can act on it).
  struct stat st;
  // With O_NOFOLLOW the link itself is examined, so a symbolic link is refused here as not
  // regular; without it the link's target counts.
  const int statResult = (flags & O_NOFOLLOW) ? ::lstat(path, &st) : ::stat(path, &st);
  if (statResult != 0)
    return Refuse(errno == ENOENT ? OpenRefusal::Missing : OpenRefusal::Failed, errno, why);
  if (!KindAllowed(st, kind)) return Refuse(OpenRefusal::NotRegular, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, why);

  // The name may have changed since: open without blocking and check what was opened.
  const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, since later calls may overwrite errno.
    const int error = errno;
    // A FIFO opened for writing without a reader answers ENXIO: it is no regular file.
    return Refuse(error == ENOENT ? OpenRefusal::Missing : error == ENXIO ? OpenRefusal::NotRegular
                                                                          : OpenRefusal::Failed,
                  error == ENXIO ? EINVAL : error, why);
  }
  if (::fstat(fd, &st) != 0 || !KindAllowed(st, kind)) {
    const bool isDir = S_ISDIR(st.st_mode);
    ::close(fd);
    return Refuse(OpenRefusal::NotRegular, isDir ? EISDIR : EINVAL, why);
  }
  // Only O_NONBLOCK is cleared from the flags read back, so O_APPEND stays in force.
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return Refuse(OpenRefusal::Failed, error, why);
  }
  return fd;
}

std::FILE* OpenRegularStream(const char* path, const char* mode, OpenRefusal* why) {
  int flags = 0;
  if (mode && std::strcmp(mode, "rb") == 0) {
    flags = O_RDONLY;
  } else if (mode && std::strcmp(mode, "ab") == 0) {
    // Without O_CREAT a missing file is refused, whereas fopen with "ab" would create it.
    flags = O_WRONLY | O_APPEND;
  } else {
    Refuse(OpenRefusal::Failed, EINVAL, why);
    return nullptr;
  }
  const int fd = OpenRegularFile(path, flags, FileKind::Regular, why);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, mode);
  // On success the stream owns the descriptor and fclose ends both; on failure it still has to be
  // closed here.
  if (!stream) {
    const int error = errno;
    ::close(fd);
    Refuse(OpenRefusal::Failed, error, why);
  }
  return stream;
}

int OpenRegularFile(const char* path, RegularFileStatus* status) {
  OpenRefusal why = OpenRefusal::None;
  const int fd = OpenRegularFile(path, O_RDONLY, FileKind::Regular, &why);
  if (status) {
    switch (why) {
      case OpenRefusal::None: *status = RegularFileStatus::kOk; break;
      case OpenRefusal::Missing: *status = RegularFileStatus::kMissing; break;
      case OpenRefusal::NotRegular: *status = RegularFileStatus::kNotRegular; break;
      // Relies on errno as Refuse left it. A null or empty path, or one that runs through a
      // non-folder (ENOTDIR), counts as missing.
      case OpenRefusal::Failed:
        *status = (!path || !*path || errno == ENOTDIR) ? RegularFileStatus::kMissing : RegularFileStatus::kReadError;
        break;
    }
  }
  return fd;
}

RegularFileStatus ReadRegularFile(const char* path, size_t maxBytes, std::string& out) {
  out.clear();
  RegularFileStatus status = RegularFileStatus::kReadError;
  const int fd = OpenRegularFile(path, &status);
  if (fd < 0) return status;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(std::min(size_t(st.st_size), maxBytes));  // no regrowth
  char buffer[65536];
  status = RegularFileStatus::kOk;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = RegularFileStatus::kReadError;
      break;
    }
    if (n == 0) break;
    // out never grows beyond maxBytes. With a limit of 100000 and two full reads of 65536, the
    // second adds only 34464 bytes and gives kTooLarge; a file of exactly 100000 bytes ends at the
    // zero read with kOk.
    if (out.size() + size_t(n) > maxBytes) {
      out.append(buffer, maxBytes - out.size());
      status = RegularFileStatus::kTooLarge;
      break;
    }
    out.append(buffer, size_t(n));
  }
  ::close(fd);
  return status;
}
