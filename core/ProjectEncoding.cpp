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

// The length of text without a multi-byte sequence that its end cuts short (the next chunk goes on with it).
size_t WholeSequences(std::string_view text) {
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back for its lead
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? text.size() - back : text.size();
  }
  return text.size();
}

}  // namespace

bool IsUtf8File(const char* path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  std::string pending;
  char buffer[kChunkBytes];
  bool wellFormed = true;
  for (ssize_t n; wellFormed && (n = ReadChunk(fd, buffer)) != 0;) {
    if (n < 0) {
      wellFormed = false;
      break;
    }
    pending.append(buffer, size_t(n));
    const size_t whole = WholeSequences(pending);
    wellFormed = IsWellFormedUtf8(std::string_view(pending).substr(0, whole));
    pending.erase(0, whole);
  }
  ::close(fd);
  return wellFormed && IsWellFormedUtf8(pending);
}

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
