#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

void Set(RegularFileStatus* status, RegularFileStatus value) {
  if (status) *status = value;
}

}  // namespace

int OpenRegularFile(const char* path, RegularFileStatus* status) {
  if (!path || !*path) {
    Set(status, RegularFileStatus::kMissing);
    return -1;
  }
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    Set(status, errno == ENOENT || errno == ENOTDIR ? RegularFileStatus::kMissing : RegularFileStatus::kReadError);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    Set(status, RegularFileStatus::kNotRegular);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  Set(status, RegularFileStatus::kOk);
  return fd;
}

RegularFileStatus ReadRegularFile(const char* path, size_t maxBytes, std::string& out) {
  out.clear();
  RegularFileStatus status;
  const int fd = OpenRegularFile(path, &status);
  if (fd < 0) return status;
  char buffer[65536];
  status = RegularFileStatus::kOk;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = RegularFileStatus::kReadError;
      break;
    }
    if (n == 0) break;
    if (out.size() + size_t(n) > maxBytes) {
      out.append(buffer, maxBytes - out.size());
      status = RegularFileStatus::kTooLarge;
      break;
    }
    out.append(buffer, size_t(n));
  }
  close(fd);
  return status;
}
