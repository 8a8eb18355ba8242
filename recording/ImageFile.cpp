// Disc image file: opening, creating, the header, raw file access and the lead-in CD-Text.
#include "ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <random>

#include "MessageService.h"
#include "OutputFile.h"
#include "RecordingTextIds.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "TempFiles.h"
#include "cdtext.h"
#include "q9cdtext.h"

namespace q9d {

uint32_t SectorSize(unsigned dataMode, unsigned subMode) {
  static const uint32_t kBytes[10] = {2048, 2056, 2324, 2332, 2336, 2340, 2352, 2352, 2352, 2352};
  const uint32_t sub = (subMode == 1 || subMode == 2) ? 96 : 0;
  if (dataMode == 10) return 96;
  if (dataMode >= 10) return 0;
  return kBytes[dataMode] + sub;
}

bool IsKnownSectorSize(uint32_t size) {
  for (unsigned mode = 0; mode <= 10; ++mode)
    for (unsigned sub = 0; sub <= 1; ++sub)
      if (SectorSize(mode, sub) == size) return true;
  return false;
}

}  // namespace q9d

using namespace q9d;

CImageFile::CImageFile() { Reset(); }

CImageFile::~CImageFile() { Close(); }

void CImageFile::Reset() {
  m_header.assign(kHeaderBytes, 0);
  m_fd = -1;
  m_nCurrent = -1;
  m_totalBlocks = 0;
  m_discOrigin = 0;
  m_nSessions = 1;
  m_nTracks = 0;
  m_dataEnd = kDataStart;
  m_prevTrackMode = 0;
  m_bReadOnly = TRUE;
  m_records.clear();
  m_recordCursor = kRecordOffset;
  m_bLeadInWrite = FALSE;
  m_leadIn.clear();
  m_bLeadInActive = false;
  m_leadInSize = 0;
  m_leadInDataMode = 10;
  m_leadInSubMode = 1;
  m_chunk = ChunkHead();
  m_titles.clear();
  std::memset(m_blocksWritten, 0, sizeof(m_blocksWritten));
  m_tail = Tail::None;
  m_tailTrack = 0;
  m_tailChunk = 0;
  std::memset(m_trackDataEnd, 0, sizeof(m_trackDataEnd));
  m_bTemporary = false;
  m_trackWithoutData = 0;
}

void CImageFile::Close() {
  // A new image that never reached Finish is not left behind.
  if (m_output) {
    if (!m_strWorkPath.empty()) ForgetTempFile(m_strWorkPath.c_str());
    m_output.reset();
  } else if (m_fd >= 0) {
    ::close(m_fd);
  }
  Reset();
}

BOOL CImageFile::Fail(const char* why) {
  // Everything the header and record walk refuse: which part the reason names.
  const std::string text = why;
  ImageFault fault = ImageFault::kRecords;
  if (text == "not a regular file" || text == "file too short for an image header" || text == "not a disc image file")
    fault = ImageFault::kNotAnImage;
  else if (text == "file cannot be opened" || text == "no file name")
    fault = ImageFault::kCannotOpen;
  else if (text.rfind("header", 0) == 0 || text.find("area out of range") != std::string::npos ||
           text == "chunk list out of range")
    fault = ImageFault::kHeader;
  else if (text == "track data offset out of range")
    fault = ImageFault::kDataOutside;
  return Fail(fault, why);
}

BOOL CImageFile::Fail(ImageFault fault, const char* why, int first, int second) {
  m_strError = why;
  m_fault = fault;
  m_faultTracks[0] = first;
  m_faultTracks[1] = second;
  Close();
  return FALSE;
}

CString CImageFile::GetFaultText() const {
  UINT id = 0;
  switch (m_fault) {
    case ImageFault::kNone: return CString();
    case ImageFault::kCannotOpen: id = IDS_IMG_FAULT_CANNOT_OPEN; break;
    case ImageFault::kNotAnImage: id = IDS_IMG_FAULT_NOT_AN_IMAGE; break;
    case ImageFault::kHeader: id = IDS_IMG_FAULT_HEADER; break;
    case ImageFault::kRecords: id = IDS_IMG_FAULT_RECORDS; break;
    case ImageFault::kOrder: id = IDS_IMG_FAULT_ORDER; break;
    case ImageFault::kRepeated: id = IDS_IMG_FAULT_REPEATED; break;
    case ImageFault::kBlocks: id = IDS_IMG_FAULT_BLOCKS; break;
    case ImageFault::kIndexes: id = IDS_IMG_FAULT_INDEXES; break;
    case ImageFault::kSessions: id = IDS_IMG_FAULT_SESSIONS; break;
    case ImageFault::kDataOutside: id = IDS_IMG_FAULT_DATA_OUTSIDE; break;
    case ImageFault::kDataOverlap: id = IDS_IMG_FAULT_DATA_OVERLAP; break;
    case ImageFault::kSectorSizes: id = IDS_IMG_FAULT_SECTOR_SIZES; break;
    case ImageFault::kDataMissing: id = IDS_IMG_FAULT_DATA_MISSING; break;
  }
  return FormatMessageText(LoadResString(id), {std::to_string(m_faultTracks[0]), std::to_string(m_faultTracks[1])});
}

BOOL CImageFile::CheckTable(uint64_t fileEnd) {
  struct Span {
    int track;
    uint64_t offset, bytes;
  };
  std::vector<Span> data;
  bool seen[kMaxTrackNumber + 1] = {};
  int previousTrack = 0;
  for (size_t i = 0; i < m_records.size();) {
    const Record& first = m_records[i];
    const int track = first.track;
    // A number the image skips is no damage (its tracks are read in order); one that comes again or late is.
    if (seen[track]) return Fail(ImageFault::kRepeated, "track listed twice", track);
    if (track < previousTrack) return Fail(ImageFault::kOrder, "tracks out of order", track, previousTrack);
    seen[track] = true;
    if (i > 0) {
      const Record& before = m_records[i - 1];
      if (first.start <= before.end) return Fail(ImageFault::kBlocks, "tracks overlap on the disc", track);
      if (first.session != before.session && first.session != before.session + 1)
        return Fail(ImageFault::kSessions, "session out of order", track, first.session);
    } else if (first.session != 1) {
      return Fail(ImageFault::kSessions, "first session not 1", track, first.session);
    }
    // The track's entries: index 0 (its pregap) or 1 first, then each next number, adjacent on the disc.
    if (first.index > 1) return Fail(ImageFault::kIndexes, "track begins with a later index", track, first.index);
    uint64_t blocks = uint64_t(EntryLength(first));
    size_t j = i + 1;
    for (; j < m_records.size() && m_records[j].track == track; ++j) {
      const Record& r = m_records[j];
      const Record& prior = m_records[j - 1];
      if (r.index <= 1 && r.index <= prior.index) return Fail(ImageFault::kRepeated, "track listed twice", track);
      if (r.index != prior.index + 1) return Fail(ImageFault::kIndexes, "index out of order", track, r.index);
      if (r.start != prior.end + 1) return Fail(ImageFault::kBlocks, "index entries apart or overlapping", track);
      if (r.session != first.session) return Fail(ImageFault::kSessions, "session changes inside a track", track, r.session);
      if (r.sectorSize != first.sectorSize || r.cdMode != first.cdMode)
        return Fail(ImageFault::kSectorSizes, "sector sizes differ inside a track", track);
      blocks += uint64_t(EntryLength(r));
    }
    if (m_records[j - 1].index == 0) return Fail(ImageFault::kIndexes, "track without index 1", track, 1);
    // A track with blocks whose offset was never set has no data in the file (RequireTrackData).
    const uint64_t bytes = blocks * first.sectorSize;
    if (bytes > 0 && first.dataOffset == kUnsetOffset && m_trackWithoutData == 0) m_trackWithoutData = track;
    if (bytes > 0 && first.dataOffset != kUnsetOffset) {
      if (first.dataOffset < kDataStart || first.dataOffset > fileEnd || bytes > fileEnd - first.dataOffset)
        return Fail(ImageFault::kDataOutside, "track data outside the file", track);
      data.push_back({track, first.dataOffset, bytes});
    }
    previousTrack = track;
    i = j;
  }
  std::sort(data.begin(), data.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
  for (size_t k = 1; k < data.size(); ++k)
    if (data[k - 1].offset + data[k - 1].bytes > data[k].offset)
      return Fail(ImageFault::kDataOverlap, "track data overlap", std::min(data[k - 1].track, data[k].track),
                  std::max(data[k - 1].track, data[k].track));
  return TRUE;
}

BOOL CImageFile::RequireTrackData() {
  if (!IsOpen()) return FALSE;
  if (m_trackWithoutData != 0) return Fail(ImageFault::kDataMissing, "track data never written", m_trackWithoutData);
  return TRUE;
}

BOOL CImageFile::HasCdText() const { return CdTextSize() != 0; }

CString CImageFile::GetHeaderTitle() const {
  const char* title = reinterpret_cast<const char*>(&m_header[kHdrTitle]);
  return CString(title, strnlen(title, kTitleBytes - 1));
}

uint64_t CImageFile::FileEnd() const {
  struct stat st;
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return 0;
  return uint64_t(st.st_size);
}

BOOL CImageFile::ReadAt(uint64_t offset, void* buffer, size_t bytes) {
  if (m_fd < 0) return FALSE;
  auto* out = static_cast<uint8_t*>(buffer);
  while (bytes > 0) {
    const ssize_t got = ::pread(m_fd, out, bytes, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return FALSE;
    out += got;
    offset += uint64_t(got);
    bytes -= size_t(got);
  }
  return TRUE;
}

BOOL CImageFile::WriteAll(uint64_t offset, const void* data, size_t bytes) {
  if (m_fd < 0 || m_bReadOnly) return FALSE;
  const auto* in = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    const ssize_t put = ::pwrite(m_fd, in, bytes, off_t(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      MessageRequest box;
      box.text = LoadResString(IDS_IMG_WRITE_FAILURE);
      box.type = MB_RETRYCANCEL | MB_ICONQUESTION;
      if (GetMessageService().Show(box) != IDRETRY) return FALSE;
      continue;
    }
    in += put;
    offset += uint64_t(put);
    bytes -= size_t(put);
  }
  return TRUE;
}

// Reads the header and the track records and checks every number against the file's size and the
// fixed areas of the layout.
BOOL CImageFile::LoadStructure(bool forUpdate) {
  const uint64_t fileEnd = FileEnd();
  uint8_t head[36];
  if (!ReadAt(0, head, sizeof(head))) return Fail("file too short for an image header");
  if (std::memcmp(head, kMagic, kMagicBytes) != 0) return Fail("not a disc image file");
  const uint32_t headerSize = Get32(head + kHdrSize);
  if (headerSize < kMinHeaderBytes || headerSize > kAnchorOffset) return Fail("header size out of range");
  if (headerSize > fileEnd) return Fail("header larger than the file");
  m_header.assign(std::max<uint32_t>(headerSize, kHeaderBytes), 0);
  if (!ReadAt(0, m_header.data(), headerSize)) return Fail("header cannot be read");

  if (uint64_t(headerSize) + CdTextSize() > kAnchorOffset) return Fail("CD-Text area out of range");
  const uint32_t anchor = AnchorOffset();
  if (anchor != 0 && anchor != kAnchorOffset && anchor < kDataStart) return Fail("chunk list out of range");

  const uint32_t count = Get16(&m_header[kHdrRecordCount]);
  const uint64_t recordOffset = Get32(&m_header[kHdrRecordOffset]);
  if (count != 0 && (recordOffset < uint64_t(headerSize) + CdTextSize() || recordOffset >= kDataStart ||
                     (anchor == kAnchorOffset && recordOffset < kAnchorOffset + kChunkHeadBytes)))
    return Fail("record area out of range");

  m_records.clear();
  m_records.reserve(count);
  uint64_t at = recordOffset;
  int32_t highestEnd = -1;
  // Records the header does not count but that follow the counted ones (a count one too small) are the
  // image's all the same: the area behind the last record is zero in every image written whole.
  for (uint32_t i = 0;; ++i) {
    uint8_t raw[kRecordBytes];
    if (i >= count) {
      if (count == 0 || at + kRecordBytes > kDataStart || !ReadAt(at, raw, kRecordBytes) ||
          Get32(raw) != kRecordBytes || raw[kRecTrack] == 0)
        break;
    }
    if (at + 4 > kDataStart || !ReadAt(at, raw, 4)) return Fail("track record cannot be read");
    Record r;
    r.size = Get32(raw);
    if (r.size < kRecordBytes || r.size > kMaxRecordBytes || at + r.size > kDataStart)
      return Fail("track record size out of range");
    if (!ReadAt(at, raw, kRecordBytes)) return Fail("track record cannot be read");
    r.start = int32_t(Get32(raw + kRecStart));
    r.end = int32_t(Get32(raw + kRecEnd));
    r.dataOffset = Get64(raw + kRecDataOffset);
    r.sectorSize = Get32(raw + kRecSectorSize);
    std::memcpy(r.isrc, raw + kRecIsrc, kIsrcBytes);
    r.control = raw[kRecControl];
    r.session = raw[kRecSession];
    r.track = raw[kRecTrack];
    r.index = raw[kRecIndex];
    r.cdMode = raw[kRecCdMode];
    r.fileOffset = at;
    if (r.track > kMaxTrackNumber || r.index > 99) return Fail("track or index number out of range");
    // Tracks are numbered from 1: a record of track 0 would never be read, its track lost without a word.
    if (r.track == 0) return Fail("track number 0");
    if (r.start < -0x1000000 || r.end < r.start - 1 || r.end > 0x7FFFFFF) return Fail("block range out of range");
    if (!IsKnownSectorSize(r.sectorSize)) return Fail("unknown sector size");
    if (r.dataOffset != kUnsetOffset && (r.dataOffset < kDataStart || r.dataOffset > fileEnd))
      return Fail(ImageFault::kDataOutside, "track data offset out of range", r.track);
    m_nTracks = std::max<int>(m_nTracks, r.track);
    m_nSessions = std::max<int>(m_nSessions, r.session);
    highestEnd = std::max(highestEnd, r.end);
    m_records.push_back(r);
    at += r.size;
  }
  if (m_records.size() != count) Put16(&m_header[kHdrRecordCount], uint16_t(m_records.size()));
  m_recordCursor = count ? at : kRecordOffset;
  m_totalBlocks = uint32_t(highestEnd + 1);
  m_discOrigin = 0;
  if (forUpdate) {
    // Everything in the file stays where it is: new data goes behind it.
    m_dataEnd = std::max<uint64_t>(kDataStart, fileEnd);
  }
  return TRUE;
}

BOOL CImageFile::ReadCdTextBlock(std::vector<uint8_t>& prefixed) {
  const uint32_t size = CdTextSize();
  if (size == 0 || size > kMaxCdTextPacks * cdtext::kPackBytes) return FALSE;
  prefixed.assign(size + 4, 0);
  prefixed[0] = uint8_t((size + 2) >> 8);
  prefixed[1] = uint8_t(size + 2);
  return ReadAt(HeaderSize(), prefixed.data() + 4, size);
}

// Titles from the CD-Text block of the user's language, else the English block, else block 0; a title
// reads "title / performer".
void CImageFile::ReadTitles(const std::vector<uint8_t>& prefixed) {
  CDTEXT_ENTRY* entries = Q9CDTEXT_ParsePacks(prefixed.data(), DWORD(prefixed.size()));
  if (!entries) return;
  const uint8_t userLanguage = cdtext::UserLanguageCode();
  int chosen = -1, english = -1;
  for (const CDTEXT_ENTRY* e = entries; e; e = e->next) {
    if (e->kind != CDTEXT_KIND_SIZEINFO) continue;
    const uint8_t code = uint8_t(e->text[CDTEXT_SIZEINFO_LANGUAGE]);
    if (userLanguage != cdtext::language::kUnknown && code == userLanguage) {
      chosen = e->block;
      break;
    }
    if (code == cdtext::language::kEnglish && english < 0) english = e->block;
  }
  if (chosen < 0) chosen = english >= 0 ? english : 0;
  m_titles.assign(size_t(m_nTracks) + 1, CString());
  for (const CDTEXT_ENTRY* e = entries; e && e->block <= chosen; e = e->next) {
    if (e->block != chosen || e->track >= m_titles.size()) continue;
    CString& title = m_titles[e->track];
    if (e->kind == CDTEXT_KIND_TITLE) {
      title = e->text;
    } else if (e->kind == CDTEXT_KIND_PERFORMER) {
      if (!title.empty()) title += " / ";
      title += e->text;
    }
  }
  Q9CDTEXT_FreeEntries(entries);
}

BOOL CImageFile::Open(const char* path) {
  Close();
  m_strError.clear();
  m_fault = ImageFault::kNone;
  if (!path) {
    m_strPath.clear();
    m_strWorkPath.clear();
    return Fail("no file name");
  }
  OpenRefusal why = OpenRefusal::None;
  const int fd = OpenRegularFile(path, O_RDONLY, FileKind::Regular, &why);
  if (fd < 0) {
    m_strPath = path;
    m_strWorkPath = path;
    return Fail(why == OpenRefusal::NotRegular ? "not a regular file" : "file cannot be opened");
  }
  return OpenDescriptor(path, fd);
}

BOOL CImageFile::OpenDescriptor(const char* path, int fd) {
  Close();
  m_strError.clear();
  m_fault = ImageFault::kNone;
  m_strPath = path ? path : "";
  m_strWorkPath = m_strPath;
  m_fd = fd;
  struct stat st;
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return Fail("file cannot be opened");
  if (!S_ISREG(st.st_mode)) return Fail("not a regular file");
  ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  m_bReadOnly = TRUE;
  if (!LoadStructure(false) || !CheckTable(FileEnd())) return FALSE;

  if (CdTextSize() != 0) {
    std::vector<uint8_t> block;
    if (ReadCdTextBlock(block)) {
      DWORD dataBytes = 0;
      const DWORD symbols = DWORD(uint64_t(CdTextSize()) * 4 / 3);
      if (BYTE* data = Q9CDTEXT_PacksToData(symbols, &dataBytes, block.data())) {
        m_leadInSize = dataBytes;
        Q9CDTEXT_FreeBlock(data);
      }
      ReadTitles(block);
    }
  }
  return TRUE;
}


BOOL CImageFile::Create(const char* path, const char* catalogNumber) { return Create(path, catalogNumber, false); }

BOOL CImageFile::CreateReplacing(const char* path, const char* catalogNumber) {
  return Create(path, catalogNumber, true);
}

BOOL CImageFile::Create(const char* path, const char* catalogNumber, bool replace) {
  Close();
  m_strError.clear();
  m_fault = ImageFault::kNone;
  if (!path || !*path) return Fail("no file name");
  m_strPath = path;
  m_strWorkPath = path;
  m_bReadOnly = FALSE;

  // An existing image is reopened for update in place unless it is to be replaced; anything else is
  // written anew under a temporary name and only replaces the target when Finish succeeds.
  struct stat st;
  if (::lstat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return Fail("not a regular file");
  if (!replace && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 36) {
    m_fd = OpenRegularFile(path, O_RDWR | O_NOFOLLOW);
    if (m_fd < 0) return Fail("file cannot be opened for writing");
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (!LoadStructure(true)) return FALSE;
    m_bReadOnly = FALSE;
    return TRUE;
  }

  // A new image goes into a work file beside the name, which Finish puts in place.
  m_output = std::make_unique<fileplace::OutputFile>(m_strPath);
  if (!m_output->Begin()) {
    const int error = errno;
    m_output.reset();
    return Fail(error == ENOTSUP || error == EISDIR ? "not a regular file" : "file cannot be created");
  }
  m_fd = m_output->Descriptor();
  m_strWorkPath = m_output->WorkPath();
  RecordTempFile(m_strWorkPath.c_str(), 0);
  m_bTemporary = true;
  m_bReadOnly = FALSE;
  // The areas below the data start read as zeros.
  if (::ftruncate(m_fd, off_t(kDataStart)) != 0) return Fail("file cannot be sized");
  m_header.assign(kHeaderBytes, 0);
  std::memcpy(&m_header[0], kMagic, kMagicBytes);
  Put32(&m_header[kHdrSize], kHeaderBytes);
  if (catalogNumber && *catalogNumber)
    std::memcpy(&m_header[kHdrCatalog], catalogNumber, std::min(std::strlen(catalogNumber), kCatalogBytes));
  Put32(&m_header[kHdrRecordOffset], kRecordOffset);
  m_recordCursor = kRecordOffset;
  if (!WriteHeader()) return Fail("header cannot be written");
  return TRUE;
}

void CImageFile::SetTitle(const char* text) {
  char* title = reinterpret_cast<char*>(&m_header[kHdrTitle]);
  std::memset(title, 0, kTitleBytes);
  if (!text) return;
  // At most 127 bytes, cut on a UTF-8 character boundary.
  size_t n = std::min(std::strlen(text), kTitleBytes - 1);
  while (n > 0 && n < std::strlen(text) && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(title, text, n);
}

BOOL CImageFile::WriteHeader() {
  if (m_fd < 0) return FALSE;
  m_nCurrent = -1;
  if (m_chunk.fourcc != 0 && !CloseChunk(0)) return FALSE;
  if (m_bReadOnly) return FALSE;
  if (!WriteAll(0, m_header.data(), HeaderSize())) return FALSE;
  return ::fsync(m_fd) == 0 || errno == EINVAL;
}

BOOL CImageFile::Finish() {
  if (m_fd < 0) return FALSE;
  if (!m_bReadOnly && !WriteHeader()) return FALSE;
  if (m_bTemporary) {
    // The writer closes the file and renames it only while the name still holds what it found there.
    const bool placed = m_output->Commit();
    const int error = errno;
    ForgetTempFile(m_strWorkPath.c_str());
    m_output.reset();
    m_fd = -1;
    m_bTemporary = false;
    if (!placed) return Fail(fileplace::OutputError(m_strPath, error).c_str());
    m_strWorkPath = m_strPath;
  } else {
    ::close(m_fd);
  }
  m_fd = -1;
  m_bReadOnly = TRUE;
  return TRUE;
}

BOOL CImageFile::GetDiscInfo(int* tracks, int* sessions, int* blocks, int* reserved, WORD* discType,
                             char* catalogNumber, char* title) {
  if (m_header.size() < kHeaderBytes || Get32(&m_header[kHdrSize]) == 0) return FALSE;
  if (tracks) *tracks = m_nTracks;
  if (sessions) *sessions = m_nSessions;
  if (blocks) *blocks = int(m_totalBlocks);
  if (reserved) *reserved = 0;
  if (discType) *discType = m_header[kHdrDiscType];
  if (catalogNumber) std::memcpy(catalogNumber, &m_header[kHdrCatalog], kCatalogBytes);
  if (title) {
    const char* source = !m_titles.empty() ? m_titles[0].c_str()
                                           : reinterpret_cast<const char*>(&m_header[kHdrTitle]);
    const size_t n = strnlen(source, kTitleBytes - 1);
    std::memcpy(title, source, n);
    title[n] = 0;
  }
  return TRUE;
}

// --- Lead-in ---

BOOL CImageFile::BeginLeadIn(WORD dataMode, BYTE subMode, int* blocks, BOOL write) {
  if (dataMode != 10 || subMode != 1 || m_fd < 0 || !blocks) return FALSE;
  m_leadIn.clear();
  m_bLeadInActive = false;
  m_leadInDataMode = dataMode;
  m_leadInSubMode = subMode;
  m_bLeadInWrite = write;
  if (write) {
    // The lead-in area of a disc is far below this; the bound keeps a bad count from taking the memory.
    constexpr int kMaxLeadInBlocks = 0x10000;
    if (m_bReadOnly || *blocks <= 0 || *blocks > kMaxLeadInBlocks) return FALSE;
    m_leadIn.assign(size_t(*blocks) * 96, 0);
    m_bLeadInActive = true;
    return TRUE;
  }
  std::vector<uint8_t> block;
  if (!ReadCdTextBlock(block)) return FALSE;
  DWORD dataBytes = 0;
  BYTE* data = Q9CDTEXT_PacksToData(DWORD(uint64_t(CdTextSize()) * 4 / 3), &dataBytes, block.data());
  if (!data) return FALSE;
  m_leadIn.assign(data, data + dataBytes);
  Q9CDTEXT_FreeBlock(data);
  *blocks = int(dataBytes / 96);
  m_bLeadInActive = true;
  return TRUE;
}

BOOL CImageFile::LeadInIO(DWORD block, void* data, DWORD bytes, BOOL write) {
  if (!m_bLeadInActive || !data || bool(write) != bool(m_bLeadInWrite)) return FALSE;
  const uint64_t at = uint64_t(block) * 96;
  if (at + bytes > m_leadIn.size()) return FALSE;
  if (write)
    std::memcpy(m_leadIn.data() + at, data, bytes);
  else
    std::memcpy(data, m_leadIn.data() + at, bytes);
  return TRUE;
}

BOOL CImageFile::EndLeadIn() {
  if (!m_bLeadInActive) return FALSE;
  BOOL result = TRUE;
  if (m_bLeadInWrite) {
    result = FALSE;
    DWORD packBytes = 0;
    BYTE* packs = Q9CDTEXT_DataToPacks(m_leadIn.data(), DWORD(m_leadIn.size()), &packBytes);
    if (packs) {
      // The packs must end before the chunk anchor and stay within eight full blocks.
      if (packBytes <= kMaxCdTextPacks * cdtext::kPackBytes && HeaderSize() + uint64_t(packBytes) <= kAnchorOffset) {
        Put32(&m_header[kHdrCdTextSize], packBytes);
        result = WriteAll(HeaderSize(), packs, packBytes) && WriteHeader();
        if (result) {
          DWORD dataBytes = 0;
          std::vector<uint8_t> block;
          if (ReadCdTextBlock(block)) {
            if (BYTE* data = Q9CDTEXT_PacksToData(packBytes * 4 / 3, &dataBytes, block.data())) {
              m_leadInSize = dataBytes;
              Q9CDTEXT_FreeBlock(data);
            }
          }
        } else {
          Put32(&m_header[kHdrCdTextSize], 0);
        }
      }
      Q9CDTEXT_FreeBlock(packs);
    }
  }
  m_leadIn.clear();
  m_leadIn.shrink_to_fit();
  m_bLeadInActive = false;
  return result;
}
