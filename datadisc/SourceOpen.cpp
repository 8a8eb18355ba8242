#include "SourceOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenSourceForReading(const char* path, SourceKind kind, bool* notRegular) {
  if (notRegular) *notRegular = false;
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  const bool accepted =
      S_ISREG(st.st_mode) || (kind == SourceKind::RegularFileOrBlockDevice && S_ISBLK(st.st_mode));
  const int flags = accepted ? fcntl(fd, F_GETFL) : -1;
  if (!accepted || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    if (notRegular && !accepted) *notRegular = true;
    errno = accepted ? EIO : EINVAL;
    return -1;
  }
  return fd;
}
