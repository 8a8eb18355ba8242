#include "OnTheFlyReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ImageIndexFormat.h"
#include "RecordingTextIds.h"
#include "ReportLog.h"
#include "ResStrings.h"

namespace {

constexpr DWORD kReaderBlock = 2048;
constexpr UINT IDS_OTF_ERROR_OPENING_FILE = 431;  // "Error opening file "

// The stretch of the index file a path is read through: records are taken in order, so one read serves the
// paths of many.
constexpr size_t kPathWindowBytes = 64 * 1024;
// A source record whose path could not be read again: its blocks are error blocks.
constexpr uint16_t kTypeUnreadable = 0xFFFF;

// One record of the index; a source's path stays in the index file, zero-ended there, and is read when the
// record is taken (PathOf).
struct Record {
  uint16_t type = 0;
  uint16_t pathLength = 0;
  uint32_t start = 0;
  uint32_t bytes = 0;
  uint32_t value = 0;
  uint32_t pathOffset = 0;
};

struct Reader {
  const OnTheFlySourceAccess* access = nullptr;
  CReportLog* log = nullptr;
  CString indexFile;
  uint8_t header[scsc::kHeaderBytes] = {};
  int indexFd = -1;  // open while the index is read: the paths are taken from it
  std::vector<uint8_t> window;  // bytes of the index after the header, from windowStart on
  uint64_t windowStart = 0;
  std::vector<Record> records;
  size_t current = 0;
  uint32_t delivered = 0;
  bool sourceOpen = false;
  int image = -1;
  uint64_t imagePos = 0;  // image data is taken in order (the record's 32-bit offset is not needed)
  int lastError = 0;
  bool open = false;
  char errorBlock[kReaderBlock] = {};
  char fillBlock[kReaderBlock] = {};
  // Writing into a file: the bytes gathered for one large write, and whether the file systems refused the
  // in-kernel copy (asked again for the next index).
  std::vector<char> stage;
  bool copyRefused = false;
  struct Mark {
    size_t current = 0;
    uint32_t delivered = 0;
    uint64_t imagePos = 0;
    bool valid = false;
  } mark;
};

Reader& R() {
  static Reader r;
  return r;
}

void Log(const CString& text) {
  if (R().log) R().log->Write(text.c_str());
}

// Fills the window with the index's bytes from offset on (after the header); false when fewer could be read.
bool ReadWindow(uint64_t offset, size_t bytes) {
  Reader& r = R();
  r.window.resize(bytes);
  size_t got = 0;
  while (got < bytes) {
    ssize_t k = pread(r.indexFd, r.window.data() + got, bytes - got, off_t(scsc::kHeaderBytes + offset + got));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    got += size_t(k);
  }
  r.window.resize(got);
  r.windowStart = offset;
  return got == bytes;
}

// Parses the records of the index's size bytes after the header, a window at a time; stops at the end record
// or at a record that does not fit. False when the index could not be read.
bool ParseRecords(uint64_t size) {
  Reader& r = R();
  // Counted first: an index of many files holds its records and its reading at once.
  for (int pass = 0; pass < 2; ++pass) {
    size_t count = 0;
    uint64_t pos = 0;
    while (pos + scsc::kRecordHeadBytes <= size) {
      const uint64_t windowEnd = r.windowStart + r.window.size();
      if (pos < r.windowStart || pos + scsc::kRecordHeadBytes > windowEnd) {
        if (!ReadWindow(pos, size_t(std::min<uint64_t>(kPathWindowBytes, size - pos)))) return false;
        continue;
      }
      const uint8_t* p = r.window.data() + (pos - r.windowStart);
      const uint16_t length = scsc::Get16(p + scsc::kRecLength);
      if (length < scsc::kRecordHeadBytes || pos + length > size) break;
      if (pos + length > windowEnd) {  // the record goes on past the window
        if (!ReadWindow(pos, size_t(std::min<uint64_t>(std::max<size_t>(kPathWindowBytes, length), size - pos))))
          return false;
        continue;
      }
      if (pass == 1) {
        Record rec;
        rec.type = scsc::Get16(p + scsc::kRecType);
        rec.start = scsc::Get32(p + scsc::kRecStart);
        rec.bytes = scsc::Get32(p + scsc::kRecBytes);
        rec.value = scsc::Get32(p + scsc::kRecValue);
        if (rec.type == scsc::kTypeSource) {
          const char* text = reinterpret_cast<const char*>(p + scsc::kRecValue);
          size_t room = length - scsc::kRecValue;
          size_t n = strnlen(text, room);
          if (n == room) {
            rec.type = scsc::kTypeFill;  // no terminator inside the record: fill blocks
          } else {
            rec.pathOffset = uint32_t(pos + scsc::kRecValue);
            rec.pathLength = uint16_t(n);
          }
        }
        r.records.push_back(rec);
      }
      ++count;
      pos += length;
    }
    if (pass == 0) r.records.reserve(count);
  }
  return true;
}
void CloseSource() {
  Reader& r = R();
  if (r.sourceOpen && r.access) r.access->close();
  r.sourceOpen = false;
}

// A source record's path, zero-ended, read through the window; null when the index cannot be read there.
const char* PathOf(const Record& rec) {
  Reader& r = R();
  const uint64_t end = uint64_t(rec.pathOffset) + rec.pathLength + 1;
  if (rec.pathOffset < r.windowStart || end > r.windowStart + r.window.size())
    ReadWindow(rec.pathOffset, std::max<size_t>(kPathWindowBytes, size_t(rec.pathLength) + 1));
  if (rec.pathOffset < r.windowStart || end > r.windowStart + r.window.size()) return nullptr;
  const char* path = reinterpret_cast<const char*>(r.window.data() + (rec.pathOffset - r.windowStart));
  return path[rec.pathLength] == 0 ? path : nullptr;
}

// The next record is a later piece of the same file (one of 4 GiB or more): every piece of a node names the
// node's start block, while another entry of the same source (a second name, a second folder) has a start of
// its own and is read from its beginning again.

bool Continues(const Record& prev, const Record& next) {
  if (prev.type != scsc::kTypeSource || next.type != scsc::kTypeSource || prev.bytes % kReaderBlock != 0 ||
      next.start != prev.start || prev.pathLength != next.pathLength)
    return false;
  const char* first = PathOf(prev);
  if (!first) return false;
  const std::string previous(first, prev.pathLength);
  const char* second = PathOf(next);
  return second && previous == std::string_view(second, next.pathLength);
}

// Opens the source of the current record; false when the user aborted.
bool OpenSource() {
  Reader& r = R();
  Record& rec = r.records[r.current];
  if (rec.type != scsc::kTypeSource && rec.type != scsc::kTypePlugin && rec.type != scsc::kTypeProgram)
    return true;
  if (!r.access) {
    rec.type = scsc::kTypeFill;
    return true;
  }
  const char* path = rec.type == scsc::kTypeSource ? PathOf(rec) : nullptr;
  if (rec.type == scsc::kTypeSource && !path) {
    // The index no longer reads where the path stood: the record's blocks are error blocks, and the log says why.
    r.lastError = EIO;
    Log(LoadResString(IDS_ERROR_READING_FILE) + r.indexFile + "\r\n");
    rec.type = kTypeUnreadable;
    return true;
  }
  BOOL ok = rec.type == scsc::kTypeSource ? r.access->openFile(path) : r.access->openNode(rec.value);
  if (ok) {
    r.sourceOpen = true;
    return true;
  }
  if (r.access->aborted && r.access->aborted()) return false;
  rec.type = scsc::kTypeFill;
  return true;
}

// Moves past used-up records and opens the next one's source; false when the user aborted an open.
bool Advance() {
  Reader& r = R();
  while (r.current < r.records.size() && r.records[r.current].bytes != 0 &&
         r.delivered >= r.records[r.current].bytes) {
    size_t next = r.current + 1;
    bool keep = next < r.records.size() && r.sourceOpen && Continues(r.records[r.current], r.records[next]);
    if (!keep) CloseSource();
    r.current = next;
    r.delivered = 0;
    if (r.current >= r.records.size() || r.records[r.current].bytes == 0) break;
    if (!keep && !OpenSource()) return false;
  }
  return true;
}

void CopyBlocks(char* out, DWORD n, const char* block) {
  for (DWORD done = 0; done < n; done += kReaderBlock) std::memcpy(out + done, block, std::min(kReaderBlock, n - done));
}

// Delivers n bytes (data bytes plus padding) of the current record; false when a read failed.
bool Deliver(char* out, DWORD n, DWORD data) {
  Reader& r = R();
  const Record& rec = r.records[r.current];
  switch (rec.type) {
    case scsc::kTypeImage: {
      const uint64_t offset = r.imagePos;
      DWORD done = 0;
      while (done < data) {
        ssize_t k = pread(r.image, out + done, data - done, off_t(offset + done));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) {
          r.lastError = k < 0 ? errno : EIO;
          Log(LoadResString(IDS_ERROR_READING_FILE) + r.indexFile + "\r\n");
          return false;
        }
        done += DWORD(k);
      }
      r.imagePos += data;
      break;
    }
    case scsc::kTypeSource:
    case scsc::kTypePlugin:
    case scsc::kTypeProgram:
      if (data && r.access->read(out, data) != data) return false;
      break;
    case scsc::kTypeRunOut:
      std::memset(out, 0, n);
      return true;
    case scsc::kTypeFill:
      CopyBlocks(out, n, r.fillBlock);
      return true;
    default:
      CopyBlocks(out, n, r.errorBlock);
      return true;
  }
  std::memset(out + data, 0, n - data);
  return true;
}

DWORD Fill(char* buffer, DWORD bytes) {
  Reader& r = R();
  if (!r.open) return 0;
  DWORD result = 0;
  if (!Advance()) return 0;
  while (bytes && r.current < r.records.size() && r.records[r.current].bytes != 0) {
    const Record& rec = r.records[r.current];
    DWORD data = std::min(rec.bytes - r.delivered, bytes);
    DWORD b = (data + kReaderBlock - 1) / kReaderBlock * kReaderBlock;
    if (b > bytes) b = bytes;  // a request that is no whole number of blocks
    if (!Deliver(buffer + result, b, std::min(data, b))) return result;
    result += b;
    r.delivered += data;
    bytes -= b;
    if (!Advance()) return result;
  }
  return result;
}

// Writing into a file.
constexpr DWORD kStageBytes = 1 << 18;     // one large write
constexpr DWORD kKernelCopyMin = 1 << 20;  // smaller sources go through the stage with their neighbours

bool WriteAllAt(int fd, const char* data, size_t bytes, uint64_t at) {
  while (bytes > 0) {
    const ssize_t k = ::pwrite(fd, data, bytes, off_t(at));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    data += k;
    at += uint64_t(k);
    bytes -= size_t(k);
  }
  return true;
}

struct FileOutput {
  int fd;
  uint64_t at;        // where the stage's first byte goes
  DWORD staged = 0;
  bool failed = false;

  bool Flush() {
    Reader& r = R();
    if (staged && !failed && !WriteAllAt(fd, r.stage.data(), staged, at)) failed = true;
    at += staged;
    staged = 0;
    return !failed;
  }
  // Delivers n bytes (data bytes plus padding) of the current record through the stage.
  bool Stage(DWORD n, DWORD data) {
    Reader& r = R();
    while (n > 0) {
      if (staged == r.stage.size() && !Flush()) return true;  // the caller sees failed
      const DWORD room = DWORD(r.stage.size()) - staged;
      const DWORD piece = std::min(n, room);
      const DWORD pieceData = std::min(data, piece);
      if (!Deliver(r.stage.data() + staged, piece, pieceData)) return false;
      staged += piece;
      n -= piece;
      data -= pieceData;
    }
    return true;
  }
  // Copies the whole blocks of a large source record's data in the kernel; the bytes copied.
  DWORD CopyInKernel(const Record& rec, DWORD data) {
    Reader& r = R();
    const DWORD whole = data / kReaderBlock * kReaderBlock;
    if (rec.type != scsc::kTypeSource || whole < kKernelCopyMin || r.copyRefused || !r.access->copyTo) return 0;
    if (!Flush()) return 0;
    errno = 0;
    const DWORD copied = r.access->copyTo(fd, at, whole);
    if (copied == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
      r.copyRefused = true;
    at += copied;
    return copied;
  }
};

DWORD FillFile(int fd, uint64_t offset, DWORD bytes, bool* outputFailed) {
  Reader& r = R();
  *outputFailed = false;
  if (!r.open) return 0;
  if (r.stage.size() < std::min(bytes, kStageBytes)) r.stage.resize(std::min(bytes, kStageBytes));
  FileOutput out{fd, offset};
  DWORD result = 0;
  auto finish = [&] {
    out.Flush();
    *outputFailed = out.failed;
    return result;
  };
  if (!Advance()) return finish();
  while (bytes && !out.failed && r.current < r.records.size() && r.records[r.current].bytes != 0) {
    const Record& rec = r.records[r.current];
    const DWORD data = std::min(rec.bytes - r.delivered, bytes);
    DWORD b = (data + kReaderBlock - 1) / kReaderBlock * kReaderBlock;
    if (b > bytes) b = bytes;
    const DWORD copied = out.CopyInKernel(rec, std::min(data, b));
    if (out.failed) break;
    r.delivered += copied;
    if (!out.Stage(b - copied, std::min(data, b) - copied)) return finish();
    result += b;
    r.delivered += data - copied;
    bytes -= b;
    if (!Advance()) return finish();
  }
  return finish();
}

}  // namespace

void MarkOnTheFly() {
  Reader& r = R();
  r.mark = {r.current, r.delivered, r.imagePos, r.open};
}

bool RewindOnTheFly() {
  Reader& r = R();
  if (!r.mark.valid || !r.open) return false;
  CloseSource();
  r.current = r.mark.current;
  r.delivered = r.mark.delivered;
  r.imagePos = r.mark.imagePos;
  if (r.current >= r.records.size() || r.records[r.current].bytes == 0) return true;
  // A later piece of a large file is read on from the file's first piece.
  const size_t keep = r.current;
  size_t first = keep;
  uint64_t skip = r.delivered;
  while (first > 0 && Continues(r.records[first - 1], r.records[first])) {
    --first;
    skip += r.records[first].bytes;
  }
  r.current = first;
  bool ok = OpenSource();
  if (ok && !r.sourceOpen && first != keep) {  // the first piece's source is gone: as Advance would, try this one
    r.current = keep;
    skip = r.delivered;
    ok = OpenSource();
  }
  r.current = keep;
  if (!ok) return false;
  return skip == 0 || !r.sourceOpen || (r.access->skip && r.access->skip(skip));
}

DWORD FillOnTheFlyFile(int fd, uint64_t offset, DWORD bytes, bool* outputFailed) {
  return FillFile(fd, offset, bytes, outputFailed);
}

void SetOnTheFlySourceAccess(const OnTheFlySourceAccess* access) { R().access = access; }

void PrepareOnTheFly(CReportLog* log, int interactive, IsoCallbacks* pluginTable) {
  R().log = log;
  if (R().access && R().access->prepare) R().access->prepare(log, interactive, pluginTable);
}

void ForgetOnTheFlyLog(CReportLog* log) {
  if (!log || R().log == log) {
    R().log = nullptr;
    if (R().access && R().access->forgetLog) R().access->forgetLog(log);
  }
}

void CloseOnTheFlyIndex() {
  Reader& r = R();
  CloseSource();
  if (r.image >= 0) close(r.image);
  r.image = -1;
  r.records.clear();
  r.records.shrink_to_fit();
  r.stage.clear();
  r.stage.shrink_to_fit();
  r.mark = {};
  if (r.indexFd >= 0) close(r.indexFd);
  r.indexFd = -1;
  r.window.clear();
  r.window.shrink_to_fit();
  r.windowStart = 0;
  r.current = 0;
  r.delivered = 0;
  r.open = false;
}

int OpenOnTheFlyIndex(const char* indexFile) {
  CloseOnTheFlyIndex();
  Reader& r = R();
  r.indexFile = indexFile ? indexFile : "";
  int fd = ::open(r.indexFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.lastError = errno;
    Log(LoadResString(IDS_OTF_ERROR_OPENING_FILE) + r.indexFile + "\r\n");
    return 1;
  }
  auto fail = [&](int step, bool log) {
    if (log) Log(LoadResString(IDS_ERROR_READING_FILE) + r.indexFile + "\r\n");
    close(fd);
    return step;
  };
  if (pread(fd, r.header, 8, 0) != 8) return fail(2, false);
  if (scsc::Get32(r.header + scsc::kHdrSize) != scsc::kHeaderBytes) return fail(3, false);
  if (pread(fd, r.header, scsc::kHeaderBytes, 0) != ssize_t(scsc::kHeaderBytes)) return fail(4, false);
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(5, true);
  size_t rest = st.st_size > off_t(scsc::kHeaderBytes) ? size_t(st.st_size) - scsc::kHeaderBytes : 0;
  if (rest > UINT32_MAX) return fail(6, true);  // records name their paths by 32-bit offsets
  r.indexFd = fd;
  if (!ParseRecords(rest)) {
    r.indexFd = -1;
    r.records.clear();
    return fail(6, true);
  }

  const char* imagePath = reinterpret_cast<const char*>(r.header + scsc::kHdrImagePath);
  CString image(imagePath, strnlen(imagePath, scsc::kImagePathBytes));
  // A bare name (the image's whole path was too long for the header) lies in the index's folder.
  if (!image.empty() && image[0] != '/' && r.indexFile.find('/') != CString::npos)
    image = r.indexFile.substr(0, r.indexFile.rfind('/') + 1) + image;
  r.image = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (r.image < 0) {
    r.lastError = errno;
    Log(LoadResString(IDS_OTF_ERROR_OPENING_FILE) + image + "\r\n");
    CloseOnTheFlyIndex();
    return 7;
  }
  std::memset(r.errorBlock, 0, kReaderBlock);
  std::memcpy(r.errorBlock, kOtfErrorBlockText, std::strlen(kOtfErrorBlockText));
  std::memset(r.fillBlock, 0, kReaderBlock);
  std::memcpy(r.fillBlock, kOtfFillBlockText, std::strlen(kOtfFillBlockText));
  r.current = 0;
  r.delivered = 0;
  r.imagePos = 0;
  r.copyRefused = false;
  r.mark = {};
  r.open = true;
  if (!r.records.empty() && r.records[0].bytes != 0 && !OpenSource()) {
    CloseOnTheFlyIndex();
    return 1;
  }
  return 0;
}

DWORD FillOnTheFlyBuffer(const char* indexFile, void* buffer, DWORD bytes) {
  if (buffer) return Fill(static_cast<char*>(buffer), bytes);
  if (bytes) return OpenOnTheFlyIndex(indexFile) == 0 ? bytes : 0;
  CloseOnTheFlyIndex();
  R().log = nullptr;
  return 0;
}
