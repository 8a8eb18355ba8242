#include "ProjectEncoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "RegularFile.h"
#include "Utf8.h"

namespace {

constexpr size_t kChunkBytes = 1 << 16;

// Reads the next chunk of fd into buffer; 0 at the end, -1 on an error.
ssize_t ReadChunk(int fd, char* buffer) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, kChunkBytes);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

bool CopyWindows1252AsUtf8(const char* path, const char* copy) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  std::FILE* out = std::fopen(copy, "wb");
  bool ok = out != nullptr;
  char buffer[kChunkBytes];
  std::string text;
  for (ssize_t n; ok && (n = ReadChunk(fd, buffer)) != 0;) {
    if (n < 0) {
      ok = false;
      break;
    }
    text.clear();
    AppendWindows1252AsUtf8(text, std::string_view(buffer, size_t(n)));
    ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  }
  if (out) ok = std::fclose(out) == 0 && ok;
  ::close(fd);
  return ok;
}
