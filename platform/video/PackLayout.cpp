#include "PackLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace video {

size_t PackHeaderBytes(const uint8_t* p, size_t bytes) {
  if (bytes < 12 || p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA) return 0;
  if ((p[4] & 0xC0) == 0x40) {
    if (bytes < 14) return 0;
    return 14 + (p[13] & 7);
  }
  return 12;
}

bool IsWholePack(const uint8_t* p, size_t bytes) {
  auto zerosFrom = [&](size_t from) {
    for (; from < bytes; ++from)
      if (p[from] != 0) return false;
    return true;
  };
  // An empty sector: a Video CD multiplex keeps its rate with them (ffmpeg's writes them between packs).
  if (bytes > 0 && zerosFrom(0)) return true;
  size_t at = PackHeaderBytes(p, bytes);
  if (at == 0) return false;
  while (at < bytes) {
    // Zero bytes may close a pack (a Video CD's audio packs end with 20 of them), as may a program end.
    if (zerosFrom(at)) return true;
    if (at + 4 > bytes || p[at] != 0 || p[at + 1] != 0 || p[at + 2] != 1) return false;
    const uint8_t id = p[at + 3];
    if (id == 0xB9) return zerosFrom(at + 4);
    if (id < 0xBB || at + 6 > bytes) return false;
    at += 6 + ((size_t(p[at + 4]) << 8) | p[at + 5]);
  }
  return at == bytes;
}

bool EveryPackIs(const std::string& path, size_t packBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size % off_t(packBytes) == 0;
  std::vector<uint8_t> pack(packBytes);
  while (ok) {
    size_t got = 0;
    while (got < packBytes) {
      const ssize_t n = ::read(fd, pack.data() + got, packBytes - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    if (got == 0) break;
    ok = got == packBytes && IsWholePack(pack.data(), packBytes);
  }
  ::close(fd);
  return ok;
}

}  // namespace video
