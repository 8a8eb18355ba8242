#include "IniEncoding.h"
#include "IniLines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "IniDocument.h"
#include "Utf8.h"

namespace ini {

namespace {

constexpr size_t kChunkBytes = kUtf8MarkHead;

// Opens a regular file without blocking on anything else at the path (a FIFO would hold the open).
int OpenRegular(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  const int flags = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until buffer is full or the file ends; the bytes read, -1 on an error.
ssize_t ReadChunk(int fd, char* buffer) {
  size_t done = 0;
  while (done < kChunkBytes) {
    const ssize_t n = ::read(fd, buffer + done, kChunkBytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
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

std::string_view SkipUtf8Bom(std::string_view text) {
  const std::string_view bom(kUtf8Bom);
  return text.substr(0, bom.size()) == bom ? text.substr(bom.size()) : text;
}

bool NamesUtf8(std::string_view value) {
  std::string bare;
  for (char c : value)
    if (c != '-' && c != '_' && c != ' ' && c != '\t') bare += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Windows names UTF-8 by its code page number too.
  return bare == "utf8" || bare == "65001" || bare == "cp65001";
}

bool CarriesUtf8Mark(std::string_view text) {
  if (SkipUtf8Bom(text).size() != text.size()) return true;
  // A line that the head cuts short is not looked at.
  const bool cut = text.size() >= kUtf8MarkHead;
  text = text.substr(0, kUtf8MarkHead);
  const LineInfo mark = Classify(kUtf8MarkLine);
  bool sectionSeen = false;
  for (size_t pos = 0; pos < text.size();) {
    const TextLine read = NextLine(text, pos);
    if (read.eol.empty() && cut) break;
    const LineInfo line = Classify(read.text);
    if (line.kind == LineKind::Section) {
      if (sectionSeen) return false;
      sectionSeen = true;
    } else if (sectionSeen && line.kind == LineKind::Key && NamesEqual(line.name, mark.name)) {
      return NamesUtf8(line.value);
    }
  }
  return false;
}

bool IsWindows1252Text(std::string_view bytes) { return !IsWellFormedUtf8(bytes) && !CarriesUtf8Mark(bytes); }

bool IsWindows1252File(const char* path) {
  const int fd = path ? OpenRegular(path) : -1;
  if (fd < 0) return false;
  std::string pending;
  std::string buffer(kChunkBytes, '\0');
  bool first = true, wellFormed = true, marked = false;
  for (ssize_t n; wellFormed && !marked && (n = ReadChunk(fd, buffer.data())) != 0;) {
    if (n < 0) {
      ::close(fd);
      return false;
    }
    const std::string_view chunk(buffer.data(), size_t(n));
    if (first) marked = CarriesUtf8Mark(chunk);
    first = false;
    pending.append(chunk);
    const size_t whole = WholeSequences(pending);
    wellFormed = IsWellFormedUtf8(std::string_view(pending).substr(0, whole));
    pending.erase(0, whole);
  }
  ::close(fd);
  return !marked && !(wellFormed && IsWellFormedUtf8(pending));
}

}  // namespace ini
