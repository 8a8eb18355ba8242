#include "OnTheFlyReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "ImageIndexFormat.h"
#include "RecordingTextIds.h"
#include "ReportLog.h"
#include "ResStrings.h"

namespace {

constexpr DWORD kBlock = 2048;
constexpr UINT IDS_OTF_ERROR_OPENING_FILE = 431;  // "Error opening file "

// One record of the index; a source's path stays in the index's bytes (Reader::index), zero-ended there.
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
  std::vector<uint8_t> index;  // the records' bytes after the header, as the file holds them
  std::vector<Record> records;
  size_t current = 0;
  uint32_t delivered = 0;
  bool sourceOpen = false;
  int image = -1;
  uint64_t imagePos = 0;  // image data is taken in order (the record's 32-bit offset is not needed)
  int lastError = 0;
  bool open = false;
  char errorBlock[kBlock] = {};
  char fillBlock[kBlock] = {};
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

// The length of the record at pos, 0 when none fits there (the end of the records).
size_t RecordLengthAt(const std::vector<uint8_t>& data, size_t pos) {
  if (pos + scsc::kRecordHeadBytes > data.size()) return 0;
  const uint16_t length = scsc::Get16(data.data() + pos + scsc::kRecLength);
  return length < scsc::kRecordHeadBytes || pos + length > data.size() ? 0 : length;
}

// Parses the records after the header; stops at the end record or at a record that does not fit.
void ParseRecords() {
  Reader& r = R();
  const std::vector<uint8_t>& data = r.index;
  // Counted first: an index of many files holds the records and its own bytes at once.
  size_t count = 0;
  for (size_t pos = 0, length; (length = RecordLengthAt(data, pos)) != 0; pos += length) ++count;
  r.records.reserve(count);
  for (size_t pos = 0, length; (length = RecordLengthAt(data, pos)) != 0; pos += length) {
    const uint8_t* p = data.data() + pos;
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
}

void CloseSource() {
  Reader& r = R();
  if (r.sourceOpen && r.access) r.access->close();
  r.sourceOpen = false;
}

// A source record's path, zero-ended in the index's bytes.
const char* PathOf(const Record& rec) { return reinterpret_cast<const char*>(R().index.data() + rec.pathOffset); }

// The next record is a later piece of the same file (one of 4 GiB or more): every piece of a node names the
// node's start block, while another entry of the same source (a second name, a second folder) has a start of
// its own and is read from its beginning again.

bool Continues(const Record& prev, const Record& next) {
  return prev.type == scsc::kTypeSource && next.type == scsc::kTypeSource &&
         std::string_view(PathOf(prev), prev.pathLength) == std::string_view(PathOf(next), next.pathLength) &&
         prev.bytes % kBlock == 0 && next.start == prev.start;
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
  BOOL ok = rec.type == scsc::kTypeSource ? r.access->openFile(PathOf(rec)) : r.access->openNode(rec.value);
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
  for (DWORD done = 0; done < n; done += kBlock) std::memcpy(out + done, block, std::min(kBlock, n - done));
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
    DWORD b = (data + kBlock - 1) / kBlock * kBlock;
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
    const DWORD whole = data / kBlock * kBlock;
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
    DWORD b = (data + kBlock - 1) / kBlock * kBlock;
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
  r.index.clear();
  r.index.shrink_to_fit();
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
  std::vector<uint8_t>& data = r.index;
  data.resize(rest);
  size_t got = 0;
  while (got < rest) {
    ssize_t k = pread(fd, data.data() + got, rest - got, off_t(scsc::kHeaderBytes + got));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return fail(6, true);
    got += size_t(k);
  }
  close(fd);
  ParseRecords();

  const char* imagePath = reinterpret_cast<const char*>(r.header + scsc::kHdrImagePath);
  CString image(imagePath, strnlen(imagePath, scsc::kImagePathBytes));
  // A bare name (the image's whole path was too long for the header) lies in the index's folder.
  if (!image.empty() && image[0] != '/' && r.indexFile.find('/') != CString::npos)
    image = r.indexFile.substr(0, r.indexFile.rfind('/') + 1) + image;
  r.image = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (r.image < 0) {
    r.lastError = errno;
    Log(LoadResString(IDS_OTF_ERROR_OPENING_FILE) + image + "\r\n");
    r.records.clear();
    return 7;
  }
  std::memset(r.errorBlock, 0, kBlock);
  std::memcpy(r.errorBlock, kOtfErrorBlockText, std::strlen(kOtfErrorBlockText));
  std::memset(r.fillBlock, 0, kBlock);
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
