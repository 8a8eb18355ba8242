#include "CdLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "FilePlace.h"
#include "IniFileIO.h"
#include "PrivateFolder.h"
#include "ReportFileWrite.h"

namespace {

constexpr char kLogging[] = "CD Logging";
constexpr int kDefaultRing = 100;
constexpr int kMaxTrackSections = 99;

std::string LogHex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}

std::string SectionName(int slot) {
  char text[32];
  std::snprintf(text, sizeof text, "CD Log %02d", slot);
  return text;
}

std::string TrackSection(const std::string& section, int number) {
  char text[24];
  std::snprintf(text, sizeof text, " Track %02d", number);
  return section + text;
}

// A decimal value as the private-profile reader takes it: leading blanks and a sign, then digits.
int LogDecimal(const std::optional<std::string>& value, int deflt) {
  if (!value || value->empty()) return deflt;
  errno = 0;
  const long long n = std::strtoll(value->c_str(), nullptr, 10);
  if (errno == ERANGE || n > INT32_MAX || n < INT32_MIN) return deflt;
  return int(n);
}

// The per-user folder of the log is made on first use, the user's own: false when what stands at its name
// is a link, another user's folder or one others may write (nothing is written there then).
bool MakeParentFolder(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  return privdir::MakeOwnFolder(file.substr(0, slash));
}

// A text with a line break would end its line early and add lines of its own: such a value is left out.
bool SetText(ini::IniDocument& doc, const std::string& section, const char* key, const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos) return false;
  doc.Set(section, key, value);
  return true;
}

}  // namespace

CdLogSlot NextCdLogSlot(int next, int ringSize) {
  CdLogSlot s;
  s.slot = next < 0 ? 0 : next;
  const int ring = ringSize <= 0 ? kDefaultRing : ringSize;
  s.next = int((static_cast<long long>(s.slot) + 1) % ring);
  return s;
}

CCdLog::CCdLog(std::string file, std::string section) : file_(std::move(file)), section_(std::move(section)) {
  if (file_.empty() || !MakeParentFolder(file_)) section_.clear();
}

bool CCdLog::Open(const CdLogRecord& r) {
  section_.clear();
  kept_.clear();
  notes_ = 0;
  if (file_.empty() || !MakeParentFolder(file_)) return false;
  std::string section;
  const bool written = ini::UpdateIni(file_, true, [&](ini::IniDocument& doc) {
    const CdLogSlot s = NextCdLogSlot(LogDecimal(doc.Find(kLogging, "Next"), 0), LogDecimal(doc.Find(kLogging, "Max"), kDefaultRing));
    section = SectionName(s.slot);
    doc.Set(kLogging, "Next", std::to_string(s.next));
    doc.DeleteSection(section);
    for (int n = 1; n <= kMaxTrackSections; ++n) doc.DeleteSection(TrackSection(section, n));
    doc.Set(section, "Flags", LogHex(r.discOptions));
    doc.Set(section, "SizeReq", LogHex(r.sizeRequired));
    doc.Set(section, "WritePos", LogHex(DWORD(r.writePosition)));
    doc.Set(section, "Tracks", std::to_string(r.trackCount));
    doc.Set(section, "Speed", std::to_string(r.speed));
    doc.Set(section, "Copies", std::to_string(r.copies));
    doc.Set(section, "Param", LogHex(r.buildFlags));
    SetText(doc, section, "TempDir", r.tempFolder);
    SetText(doc, section, "ImageDir", r.imageFolder);
    return true;
  });
  if (written) section_ = section;
  return written;
}

void CCdLog::WriteTracks(const ZEB_TRACKINFO* table, int count) {
  if (section_.empty() || !table) return;
  ini::UpdateIni(file_, true, [&](ini::IniDocument& doc) {
    for (int n = 1; n <= count; ++n) {
      const ZEB_TRACKINFO& t = table[n - 1];
      const std::string s = TrackSection(section_, n);
      doc.Set(s, "TrackMode", LogHex(t.wTrackMode));
      doc.Set(s, "DataMode", LogHex(t.wDataMode));
      doc.Set(s, "SubMode", LogHex(t.bSubMode));
      doc.Set(s, "Indices", LogHex(t.wIndexCount));
      doc.Set(s, "Flags", LogHex(t.dwFlags));
      doc.Set(s, "ReqFlags", LogHex(t.dwRequest));
      doc.Set(s, "Blocks", LogHex(t.dwLength));
      doc.Set(s, "Pregap", LogHex(t.dwPregap));
    }
    return count > 0;
  });
}

void CCdLog::WriteRecorder(const std::string& vendor, const std::string& product, const std::string& revision) {
  WriteValue("Recorder", vendor + ", " + product + ", " + revision);
}

void CCdLog::WriteWriterPriority(const std::string& text) { WriteValue("Writer Priority", text); }

void CCdLog::WriteSessionMode(const std::string& text) { WriteValue("Session Mode", text); }

void CCdLog::WriteBuilt(int value) { WriteValue("Built", std::to_string(value)); }

void CCdLog::WriteCopied(int value) { WriteValue("Copied", std::to_string(value)); }

void CCdLog::WriteNote(const std::string& text) {
  constexpr int kMostNotes = 100;
  if (section_.empty() || text.empty() || notes_ >= kMostNotes) return;
  std::string line = text;
  for (char& c : line)
    if (uint8_t(c) < 0x20 || c == 0x7F) c = ' ';
  WriteValue(("Note " + std::to_string(++notes_)).c_str(), line);
}

namespace {

constexpr size_t kMostKeptBytes = 4 << 20;

// A regular file's bytes (at most kMostKeptBytes); nothing for anything else.
std::optional<std::string> RegularFileText(const std::string& path, std::pair<dev_t, ino_t>* identity) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    *identity = {st.st_dev, st.st_ino};
    text.emplace();
    char buffer[65536];
    for (ssize_t n; text->size() < kMostKeptBytes && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        text.reset();
        break;
      }
      text->append(buffer, size_t(n));
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

// The write's own name for a kept file: its slot's number before the extension ("clip.mpg.log" of "CD Log 03"
// is "clip.mpg.03.log"), and "-2", "-3", … for a second file of that name in the same write. A later write in
// another slot keeps its file beside this one; the slot's next write replaces it, as it replaces its notes.
std::string CCdLog::KeptName(const std::string& name) {
  const size_t digits = section_.find_last_not_of("0123456789") + 1;
  const std::string slot = section_.substr(digits);
  const size_t dot = name.rfind('.');
  const bool log = dot != std::string::npos && dot > 0 && name.compare(dot, std::string::npos, ".log") == 0;
  const std::string stem = log ? name.substr(0, dot) : name, ext = log ? ".log" : "";
  std::string kept = stem + (slot.empty() ? "" : "." + slot) + ext;
  for (int n = 2; std::find(kept_.begin(), kept_.end(), kept) != kept_.end(); ++n)
    kept = stem + (slot.empty() ? "" : "." + slot) + "-" + std::to_string(n) + ext;
  kept_.push_back(kept);
  return kept;
}

void CCdLog::WriteFileNote(const std::string& text, const std::string& file) {
  if (section_.empty() || text.empty()) return;
  const size_t slash = file.find_last_of('/');
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  const std::string folder = fileplace::FolderOf(file_);
  std::pair<dev_t, ino_t> identity{};
  const std::optional<std::string> bytes = RegularFileText(file, &identity);
  // A file this write kept already (another note of the same conversion) is named by that copy.
  const auto earlier = bytes ? keptFiles_.find(identity) : keptFiles_.end();
  std::string kept;
  if (earlier != keptFiles_.end()) {
    kept = earlier->second;
  } else {
    kept = (folder == "/" ? "" : folder) + "/" + KeptName(name);
    if (name.empty() || !bytes || !fileplace::MayReplace(kept) || !WriteReportFile(kept, *bytes)) {
      char* real = ::realpath(file.c_str(), nullptr);
      kept = real ? real : file;
      std::free(real);
    } else {
      keptFiles_[identity] = kept;
    }
  }
  std::string line = text;
  if (const size_t at = line.rfind("%s"); at != std::string::npos) line.replace(at, 2, kept);
  WriteNote(line);
}

void CCdLog::WriteValue(const char* key, const std::string& value) {
  if (section_.empty()) return;
  ini::UpdateIni(file_, true, [&](ini::IniDocument& doc) { return SetText(doc, section_, key, value); });
}
