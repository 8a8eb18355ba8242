#include "ConversionWarnings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "FfmpegSupport.h"
#include "VcdModule.h"

namespace vidora {

namespace {

constexpr size_t kMostLogBytes = 1 << 20;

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

// The multiplexer's own buffer model: whether the stream plays is the walk's to say, not its.
bool FromMultiplexer(const std::string& line) { return line.rfind("[vcd", 0) == 0 || line.rfind("[svcd", 0) == 0; }

// The plural text names the count and the log, the singular only the log.
std::string Counted(UINT plural, UINT singular, size_t count, const std::string& logPath) {
  return FillText(Text(count == 1 ? singular : plural),
                  count == 1 ? std::vector<std::string>{logPath} : std::vector<std::string>{std::to_string(count), logPath});
}

}  // namespace

std::vector<std::string> ConversionWarnings(const std::string& logText, const std::string& logPath) {
  std::vector<std::string> out;
  size_t lost = 0, remarks = 0;
  const std::string errorMark = video::kLogErrorMark, warningMark = video::kLogWarningMark;
  std::istringstream in(logText);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kLogNoteMark, 0) == 0) {
      line = Clean(line.substr(std::strlen(kLogNoteMark)));
      if (!line.empty() && out.size() + 2 < kMostConversionWarnings && std::find(out.begin(), out.end(), line) == out.end())
        out.push_back(line);
    } else if (line.rfind(errorMark, 0) == 0 && !FromMultiplexer(line.substr(errorMark.size()))) {
      ++lost;
    } else if (!Clean(line).empty() && line != "...") {
      ++remarks;
    }
  }
  if (lost) out.push_back(Counted(IDS_VCD_NOTE_LOST, IDS_VCD_NOTE_LOST_ONE, lost, logPath));
  if (remarks) out.push_back(Counted(IDS_VCD_NOTE_REMARKS, IDS_VCD_NOTE_REMARK_ONE, remarks, logPath));
  return out;
}

// Only a regular file is read: a FIFO or device in the log's place is left alone.
std::vector<std::string> ConversionWarningsOf(const std::string& output, const std::string& logPath) {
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
  return ConversionWarnings(text, logPath.empty() ? output + ".log" : logPath);
}

}  // namespace vidora
