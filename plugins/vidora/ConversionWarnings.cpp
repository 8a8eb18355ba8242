#include "ConversionWarnings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

namespace vidora {

namespace {

constexpr size_t kMostLogBytes = 1 << 20;

// "[mp2 @ 0x55d0c8a1e2c0] text" becomes "[mp2] text": the address differs between runs and lines.
std::string WithoutAddress(const std::string& line) {
  const size_t at = line.find(" @ 0x");
  if (line.empty() || line[0] != '[' || at == std::string::npos) return line;
  const size_t close = line.find(']', at);
  if (close == std::string::npos) return line;
  return line.substr(0, at) + line.substr(close);
}

std::string Clean(std::string line) {
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  line = line.substr(first, line.find_last_not_of(' ') - first + 1);
  if (line.size() > kMostConversionWarningBytes) {
    size_t cut = kMostConversionWarningBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
  }
  return line;
}

}  // namespace

std::vector<std::string> ConversionWarnings(const std::string& logText) {
  std::vector<std::string> out;
  std::istringstream in(logText);
  for (std::string line; out.size() < kMostConversionWarnings && std::getline(in, line);) {
    line = Clean(WithoutAddress(line));
    if (!line.empty() && line != "..." && std::find(out.begin(), out.end(), line) == out.end()) out.push_back(line);
  }
  return out;
}

// Only a regular file is read: a FIFO or device in the log's place is left alone.
std::vector<std::string> ConversionWarningsOf(const std::string& output) {
  const int fd = ::open((output + ".log").c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[65536];
    for (ssize_t n; text.size() < kMostLogBytes && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buffer, size_t(n));
    }
  }
  ::close(fd);
  return ConversionWarnings(text);
}

}  // namespace vidora
