// Disc image file: laying tracks out, fixing their lengths, selecting them, their sectors, and reading
// their layout back.
#include <algorithm>
#include <cstring>

#include "ImageFile.h"

using namespace q9d;

namespace {

// Blocks of lead-in in front of a session after the first; AddTrack and UpdateTrack must add the
// same amount, or a length update would shift the later sessions.
constexpr int32_t kLeadIn = 4500;

// Takes the number of the session about to begin, so AddTrack raises m_nSessions before calling
// it. Session 2 follows the longer first lead-out: 6750 + 4500 lead-in + the usual gap of 150 puts
// its first track 11400 blocks behind the previous end.
int32_t LeadOutBefore(int newSession) { return newSession == 2 ? 6750 : 2250; }

}  // namespace

// Blocks of an entry: end is inclusive, and an empty entry has end = start - 1.
int64_t CImageFile::EntryLength(const Record& r) { return std::max<int64_t>(int64_t(r.end) - r.start + 1, 0); }

namespace {

// Track mode, data mode and subchannel that a sector size and CD mode stand for: the inverse of the
// sector size table, so every size written reads back as the mode it came from.
void ModesForSectorSize(uint32_t size, uint8_t cdMode, WORD* trackMode, WORD* dataMode, BYTE* sub) {
  WORD tm = 0, dm = 0;
  BYTE sc = 0;
  auto isPlain = [](uint32_t s) {
    for (unsigned mode = 0; mode < 10; ++mode)
      if (SectorSize(mode, 0) == s) return true;
    return false;
  };
  uint32_t plain = size;
  // A size that is not in the table by itself but is after taking off 96 carries raw subchannel:
  // 2448 becomes 2352 with sc 1. The size > 96 test keeps the unsigned subtraction from wrapping
  // and leaves the bare lead-in size of 96 to its own case.
  if (!isPlain(size) && size > 96 && isPlain(size - 96)) {
    plain = size - 96;
    sc = 1;
  }
  // Sizes 2340 and 2352 do not tell the two data track modes apart, so the record's CD mode
  // decides.
  const WORD dataTrack = cdMode == 1 ? WORD(TM_CDROM) : WORD(TM_CDXA);
  switch (plain) {
    case 2048: tm = cdMode == 2 ? WORD(TM_CDXA) : WORD(TM_CDROM); dm = 0; break;
    case 2056: tm = TM_CDXA; dm = 1; break;
    case 2324: tm = TM_CDXA; dm = 2; break;
    case 2332: tm = TM_CDXA; dm = 3; break;
    case 2336: tm = TM_CDXA; dm = 4; break;
    case 2340: tm = dataTrack; dm = 5; break;
    // CD mode 0 makes 2352 bytes an audio sector, data mode 7; with another CD mode the same size
    // is a raw data sector, data mode 8.
    case 2352: tm = cdMode == 0 ? WORD(TM_CDDA) : dataTrack; dm = cdMode == 0 ? 7 : 8; break;
    case 96: tm = 0; dm = 0; sc = 1; break;
    default: break;
  }
  if (trackMode) *trackMode = tm;
  if (dataMode) *dataMode = dm;
  if (sub) *sub = sc;
}

}  // namespace

// Splits a track into the lengths of its consecutive records: the written pregap if TF_WRPRE is
// set, then the stretch up to each index point, then the rest. Length 1000 with index points 300
// and 700 gives 300, 400, 300; a written pregap of 150 goes in front and is not part of the 1000.
bool CImageFile::EntryLengths(const ZEB_TRACKINFO* track, std::vector<int32_t>& lengths) {
  lengths.clear();
  // An unknown length lays the track out empty; UpdateTrack gives it its real length.
  const int64_t blocks = track->dwLength == kUnknownLength ? 0 : int64_t(track->dwLength);
  if (blocks > 0x7FFFFFF) return false;
  if (track->dwFlags & TF_WRPRE) {
    if (track->dwPregap > 0x7FFFFFF) return false;
    lengths.push_back(int32_t(track->dwPregap));
  }
  const int count = track->pIndices ? track->wIndexCount : 0;
  int64_t previous = 0;
  for (int k = 0; k < count; ++k) {
    const int64_t position = track->pIndices[k];
    // Index points must rise and lie inside a track of known length.
    if (position <= previous || (track->dwLength != kUnknownLength && position >= blocks)) return false;
    lengths.push_back(int32_t(position - previous));
    previous = position;
  }
  // With an unknown length blocks is 0 while previous may already be 700; the clamp turns that
  // negative rest into an empty last entry.
  lengths.push_back(int32_t(std::max<int64_t>(blocks - previous, 0)));
  return true;
}

// Writes the 44 known bytes at the record's own file offset, whatever r.size says, so the extra
// bytes of a longer record stay untouched.
BOOL CImageFile::WriteRecord(const Record& r) {
  uint8_t raw[kRecordBytes] = {};
  Put32(raw + kRecSize, r.size);
  Put32(raw + kRecStart, uint32_t(r.start));
  Put32(raw + kRecEnd, uint32_t(r.end));
  Put64(raw + kRecDataOffset, r.dataOffset);
  Put32(raw + kRecSectorSize, r.sectorSize);
  std::memcpy(raw + kRecIsrc, r.isrc, kIsrcBytes);
  raw[kRecControl] = r.control;
  raw[kRecSession] = r.session;
  raw[kRecTrack] = r.track;
  raw[kRecIndex] = r.index;
  raw[kRecCdMode] = r.cdMode;
  return WriteAll(r.fileOffset, raw, kRecordBytes);
}

int CImageFile::FindFirstRecord(int track) const {
  for (size_t i = 0; i < m_records.size(); ++i)
    if (m_records[i].track == track) return int(i);
  return -1;
}

// Appends a track behind the blocks laid out so far: works out the gap in front of it, makes one
// record per entry length and stores records and header. The records get no data offset yet;
// PlaceSectors sets it when block 0 is placed. Track 0, the lead-in, needs no record and succeeds
// at once.
BOOL CImageFile::AddTrack(const ZEB_TRACKINFO* ti, int n) {
  if (n == 0) return TRUE;
  if (!ti || m_fd < 0 || m_bReadOnly || n < 0 || n > kMaxTrackNumber) return FALSE;
  const uint32_t sectorSize = SectorSize(ti->wDataMode, ti->bSubMode);
  if (sectorSize == 0) return FALSE;
  std::vector<int32_t> lengths;
  if (!EntryLengths(ti, lengths)) return FALSE;
  // The records must stay inside their area, below the track data.
  if (m_recordCursor + uint64_t(lengths.size()) * kRecordBytes > kDataStart) return FALSE;
  m_nCurrent = -1;

  if (ti->dwFlags & TF_DVD)
    m_header[kHdrDiscType] = 1;
  else if (ti->wTrackMode >= 2 && ti->wTrackMode != TM_UNKNOWN)
    m_header[kHdrDiscType] = 0x20;

  // Counted in 64 bits so that the limit check in the record loop sees the true sum before it is
  // narrowed to int32_t.
  int64_t total = m_totalBlocks;
  int64_t gap = 150;
  const bool newSession = (ti->dwFlags & TF_SESSION) != 0;
  if (newSession) {
    ++m_nSessions;
    total += LeadOutBefore(m_nSessions) + kLeadIn;
  }
  // The first track of an empty image starts at block 0, without a gap.
  if (total == 0 && m_records.empty()) {
    gap = 0;
  } else if (!newSession) {
    if (ti->dwFlags & TF_PREGAP) gap = ti->dwPregap;
    // A change of CD mode between neighbouring tracks overrides the caller's pregap with 225
    // blocks. This must come after the TF_PREGAP line to win.
    if (GetCdMode(ti->wTrackMode) != GetCdMode(WORD(m_prevTrackMode))) gap = 225;
  }
  // A written pregap is laid out as the index 0 record, so a gap as well would count it twice.
  if (ti->dwFlags & TF_WRPRE) gap = 0;
  total += gap;

  const int cdMode = GetCdMode(ti->wTrackMode);
  // The low four bits are the track's control flags: 4 marks data, while 2 (copy) and 1
  // (pre-emphasis) are set for audio tracks only.
  uint8_t control = 0x10;
  if (cdMode != 0) {
    control |= 4;
  } else {
    if (ti->dwFlags & TF_COPYPR) control |= 2;
    if (ti->dwFlags & TF_PREEMP) control |= 1;
  }
  const bool withPregap = (ti->dwFlags & TF_WRPRE) != 0;
  std::vector<Record> added;
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (total + lengths[i] > 0x7FFFFFF) return FALSE;
    Record r;
    r.start = int32_t(total);
    // The end is inclusive. From total 1150, lengths 300, 400, 300 give 1150-1449, 1450-1849 and
    // 1850-2149; a length of 0 gives end = start - 1 and leaves total where it was.
    r.end = int32_t(total + lengths[i] - 1);
    total = int64_t(r.end) + 1;
    r.sectorSize = sectorSize;
    r.session = uint8_t(m_nSessions);
    r.track = uint8_t(n);
    // Numbering starts at index 0 when a written pregap leads the list, otherwise at index 1.
    r.index = uint8_t(withPregap ? i : i + 1);
    r.control = control;
    r.cdMode = uint8_t(cdMode);
    if (i == 0 && ti->szISRC[0]) std::memcpy(r.isrc, ti->szISRC, kIsrcBytes);
    r.fileOffset = m_recordCursor + i * kRecordBytes;
    added.push_back(r);
  }
  // The records go to the file before m_records and the cursor change, so a failed write leaves
  // both as they were and a later track reuses the same place.
  for (const Record& r : added)
    if (!WriteRecord(r)) return FALSE;
  m_recordCursor += added.size() * kRecordBytes;
  m_records.insert(m_records.end(), added.begin(), added.end());
  m_totalBlocks = uint32_t(total);
  m_nTracks = std::max(m_nTracks, n);
  m_prevTrackMode = int16_t(ti->wTrackMode);
  Put16(&m_header[kHdrRecordCount], uint16_t(m_records.size()));
  m_blocksWritten[n] = 0;
  return WriteHeader();
}

// Gives a track its final length once its sectors are written, then shifts the later tracks to
// match. The caller's structure is changed too: dwLength and wIndexCount come back as laid out.
// Track 0 just reports whether there is CD-Text.
BOOL CImageFile::UpdateTrack(ZEB_TRACKINFO* ti, int n) {
  if (n == 0) return HasCdText();
  m_nCurrent = -1;
  if (!ti || m_fd < 0 || m_bReadOnly || n < 0 || n > kMaxTrackNumber) return FALSE;
  const int first = FindFirstRecord(n);
  if (first < 0) return FALSE;
  int last = first;
  while (last + 1 < int(m_records.size()) && m_records[size_t(last) + 1].track == n) ++last;

  const Record& head = m_records[size_t(first)];
  int64_t p = head.start;
  const int64_t pregap = head.index == 0 ? EntryLength(head) : 0;
  // What was really written outranks the length passed in. The count includes a written pregap,
  // which is taken off: 1150 blocks written with a pregap of 150 make a length of 1000.
  if (ti->dwLength == kUnknownLength || m_blocksWritten[n] != 0) {
    int64_t written = m_blocksWritten[n];
    if (ti->dwFlags & TF_WRPRE) written = std::max<int64_t>(written - pregap, 0);
    ti->dwLength = DWORD(written);
  }
  // Index points at or past the written end are dropped, with their records.
  const size_t entries = size_t(last - first + 1);
  // With index points 300 and 700 and a length of 500, one point is kept; the entry lengths become
  // 300 and 200, and the record of the third entry is dropped below.
  if (ti->pIndices && ti->dwLength != kUnknownLength) {
    WORD kept = 0;
    while (kept < ti->wIndexCount && ti->pIndices[kept] < ti->dwLength) ++kept;
    ti->wIndexCount = kept;
  }
  // A copy, so that the pregap already laid out in the index 0 record is used without changing the
  // caller's dwPregap.
  ZEB_TRACKINFO laid = *ti;
  if (ti->dwFlags & TF_WRPRE) laid.dwPregap = DWORD(pregap);
  std::vector<int32_t> lengths;
  // More entries than existing records are refused, because the records of the next track follow
  // directly and leave no room.
  if (!EntryLengths(&laid, lengths) || lengths.size() > entries) return FALSE;

  // Old values of the records, for the gaps of those that follow.
  const std::vector<Record> old(m_records.begin(), m_records.end());
  for (size_t i = 0; i < lengths.size(); ++i) {
    Record& r = m_records[size_t(first) + i];
    r.start = int32_t(p);
    r.end = int32_t(p + lengths[i] - 1);
    p = int64_t(r.end) + 1;
  }
  // Every later record moves, keeping its gap to the one before it.
  for (size_t j = size_t(last) + 1; j < m_records.size(); ++j) {
    // Gaps are measured between old positions; m_records[j - 1] has already been moved by this
    // point.
    const Record& before = old[j - 1];
    const Record& was = old[j];
    int64_t gap = was.start == before.end ? 0 : int64_t(was.start) - before.end - 1;
    if (gap < 0) gap = 0;
    if (was.cdMode != before.cdMode) gap = 225;
    // Across a session border the distance is rebuilt as AddTrack makes it: with p at 1000, the
    // first track of session 2 starts at 1000 + 6750 + 4500 + 150 = 12400.
    if (was.session > before.session) {
      p += (before.session == 1 ? 6750 : 2250) + kLeadIn;
      gap = 150;
    }
    Record& r = m_records[j];
    r.start = int32_t(p + gap);
    r.end = int32_t(r.start + EntryLength(was) - 1);
    p = int64_t(r.end) + 1;
  }
  // The records of dropped index points leave the record area; those behind them close up.
  const size_t dropped = entries - lengths.size();
  const size_t firstDropped = size_t(first) + lengths.size();
  if (dropped) {
    m_records.erase(m_records.begin() + std::ptrdiff_t(firstDropped),
                    m_records.begin() + std::ptrdiff_t(firstDropped + dropped));
    uint64_t at = firstDropped ? m_records[firstDropped - 1].fileOffset + m_records[firstDropped - 1].size
                               : kRecordOffset;
    for (size_t j = firstDropped; j < m_records.size(); ++j) {
      m_records[j].fileOffset = at;
      at += m_records[j].size;
    }
    // Clears what lies between the new end of the records and the old one. Moved records are still
    // held in memory and are written to their new places by the loop below.
    const std::vector<uint8_t> zeros(size_t(m_recordCursor - at), 0);
    if (!WriteAll(at, zeros.data(), zeros.size())) return FALSE;
    m_recordCursor = at;
    Put16(&m_header[kHdrRecordCount], uint16_t(m_records.size()));
  }
  for (size_t j = size_t(first); j < m_records.size(); ++j)
    if (!WriteRecord(m_records[j])) return FALSE;
  if (dropped && !WriteHeader()) return FALSE;
  // The next AddTrack starts from m_totalBlocks, so it must follow the shortened or lengthened
  // layout.
  int32_t highestEnd = -1;
  for (const Record& r : m_records) highestEnd = std::max(highestEnd, r.end);
  m_totalBlocks = uint32_t(highestEnd + 1);
  return TRUE;
}

// Bit 2 of mode takes the track's first record whatever its index; otherwise bit 1 asks for index
// 0, and neither bit for index 1. A failed search leaves no record selected.
BOOL CImageFile::SelectTrack(int n, int mode) {
  m_nCurrent = -1;
  for (size_t i = 0; i < m_records.size(); ++i) {
    const Record& r = m_records[i];
    if (r.track != n) continue;
    if ((mode & 2) || ((mode & 1) ? r.index == 0 : r.index == 1)) {
      m_nCurrent = int(i);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CImageFile::ReleaseTrack(int n) {
  if (m_nCurrent < 0 || m_records[size_t(m_nCurrent)].track != n) return FALSE;
  m_nCurrent = -1;
  return TRUE;
}

// Keeps a record of this track that is already selected, else takes its first. Block numbers and
// the data offset belong to that record, so an earlier SelectTrack decides which one the sector
// calls use.
int CImageFile::SelectForSectors(int n) {
  if (n < 1 || n > kMaxTrackNumber) return -1;
  if (m_nCurrent < 0 || m_records[size_t(m_nCurrent)].track != n) SelectTrack(n, 2);
  return m_nCurrent;
}

// Moves no file position; it checks that the track has data and that the block's offset fits in 64
// bits.
BOOL CImageFile::SeekSector(int n, DWORD block) {
  const int i = SelectForSectors(n);
  if (i < 0 || m_fd < 0) return FALSE;
  const Record& r = m_records[size_t(i)];
  return r.dataOffset != kUnsetOffset && uint64_t(r.sectorSize) * block <= kUnsetOffset - r.dataOffset;
}

// Step one of a write: returns where the bytes go and reserves nothing beyond the track's start.
// The caller must report them through SectorsPlaced before placing more, or m_dataEnd will not
// cover them.
BOOL CImageFile::PlaceSectors(int n, DWORD block, DWORD bytes, int* fd, uint64_t* offset) {
  if (m_fd < 0 || m_bReadOnly) return FALSE;
  const int i = SelectForSectors(n);
  if (i < 0) return FALSE;
  Record& r = m_records[size_t(i)];
  if (r.sectorSize == 0) return FALSE;
  if (r.dataOffset == kUnsetOffset) {
    // A track's data begins with its block 0, placed at the end of the data.
    if (block != 0) return FALSE;
    r.dataOffset = m_dataEnd;
    if (!WriteRecord(r)) {
      r.dataOffset = kUnsetOffset;
      return FALSE;
    }
    // Becoming the tail ends the growth of the track or chunk that was last before.
    m_tail = Tail::Track;
    m_tailTrack = n;
    m_trackDataEnd[n] = r.dataOffset;
  }
  const uint64_t at = r.dataOffset + uint64_t(r.sectorSize) * block;
  // Only the track placed last may grow; the others are closed in by what follows them.
  const bool isTail = m_tail == Tail::Track && m_tailTrack == n;
  // A track that is no longer last may still rewrite bytes below its recorded end.
  if (at + bytes > m_trackDataEnd[n] && !isTail) return FALSE;
  *fd = m_fd;
  *offset = at;
  return TRUE;
}

void CImageFile::SectorsPlaced(int n, DWORD block, DWORD bytes) {
  const int i = SelectForSectors(n);
  if (i < 0) return;
  const Record& r = m_records[size_t(i)];
  const uint64_t end = r.dataOffset + uint64_t(r.sectorSize) * block + bytes;
  m_trackDataEnd[n] = std::max(m_trackDataEnd[n], end);
  // A high-water mark, not a sum: 23520 bytes of 2352 at block 100 give 110, and rewriting block 0
  // afterwards leaves it at 110. UpdateTrack takes the track's length from here.
  m_blocksWritten[n] = std::max<DWORD>(m_blocksWritten[n], DWORD(block + bytes / r.sectorSize));
  m_dataEnd = std::max(m_dataEnd, end);
}

BOOL CImageFile::WriteSectors(int n, DWORD block, const void* data, DWORD bytes) {
  int fd = -1;
  uint64_t at = 0;
  if (!data && bytes) return FALSE;
  // The counters move only after the bytes are written, so a failed write does not lengthen the
  // track.
  if (!PlaceSectors(n, block, bytes, &fd, &at) || !WriteAll(at, data, bytes)) return FALSE;
  SectorsPlaced(n, block, bytes);
  return TRUE;
}

BOOL CImageFile::ReadSectors(int n, DWORD block, void* buffer, DWORD bytes) {
  if (m_fd < 0 || (!buffer && bytes)) return FALSE;
  const int i = SelectForSectors(n);
  if (i < 0) return FALSE;
  const Record& r = m_records[size_t(i)];
  if (r.dataOffset == kUnsetOffset) return FALSE;  // nothing of this track was written
  return ReadAt(r.dataOffset + uint64_t(r.sectorSize) * block, buffer, bytes);
}

// Gathers a track's layout in one pass over its records. Start and end are given relative to
// m_discOrigin, which a call for track 1 may itself set.
BOOL CImageFile::GetTrackInfo(int n, int* start, int* end, int* session, WORD* trackMode, WORD* dataMode,
                              int* pregap, int* flags, char* isrc, BYTE* subchannel, int* indexCount,
                              int* indexPositions, BYTE* control, char* title, int titleSize,
                              int indexCapacity) {
  if (m_header.empty() || Get32(&m_header[kHdrSize]) == 0) return FALSE;
  // Filled in before the track is looked up, so a title can come back even with FALSE. A number
  // without an entry in m_titles gets the header's title, and long text is cut to titleSize - 1
  // bytes.
  if (title && titleSize > 0) {
    const CString& text = n >= 0 && size_t(n) < m_titles.size()
                              ? m_titles[size_t(n)]
                              : CString(reinterpret_cast<const char*>(&m_header[kHdrTitle]),
                                        strnlen(reinterpret_cast<const char*>(&m_header[kHdrTitle]), kTitleBytes - 1));
    const size_t len = std::min(text.size(), size_t(titleSize - 1));
    std::memcpy(title, text.data(), len);
    title[len] = 0;
  }
  if (indexCount) *indexCount = 0;
  if (flags) *flags = 0;
  if (n == 0) {
    if (!HasCdText()) return FALSE;
    // The lead-in lies before block 0: 960 bytes make 10 blocks, reported as -10 to -1.
    const int blocks = int(m_leadInSize / 96);
    if (start) *start = -blocks;
    if (end) *end = -1;
    if (session) *session = 1;
    if (trackMode) *trackMode = 0;
    if (dataMode) *dataMode = 10;
    if (subchannel) *subchannel = 1;
    if (pregap) *pregap = 0;
    if (control) *control = 0;
    return TRUE;
  }
  bool found = false;
  int localFlags = 0;
  int32_t previousEnd = 0;
  int32_t index1Start = 0;
  int count = 0;
  for (const Record& r : m_records) {
    if (r.track == 0) continue;
    // Relies on the records being in ascending track order.
    if (r.track > n) break;
    if (r.track != n) {
      previousEnd = r.end;
      continue;
    }
    found = true;
    // Copies 12 characters without a terminating NUL.
    if (isrc && r.isrc[0]) std::memcpy(isrc, r.isrc, kIsrcBytes);
    if (session) *session = r.session;
    if (r.index == 0) {
      // The track's data begins with this entry, even a one-block one (end == start).
      if (pregap) *pregap = int(EntryLength(r));
      localFlags |= 1 | 4;
    } else if (r.index == 1) {
      // Without an index 0 record the pregap is the space since the previous track: an end of 999
      // and a start of 1150 give 150. Bit 1 of localFlags, set by index 0, keeps that record's
      // length from being replaced here.
      if (!(localFlags & 1) && pregap) {
        if (r.session == 1 && previousEnd != 0) {
          *pregap = r.start - previousEnd - 1;
        } else {
          *pregap = 0;
          if (n == 1) m_discOrigin = r.start;
        }
        localFlags |= 1;
      }
      index1Start = r.start;
      if (control) *control = r.control;
      if (start) *start = r.start - m_discOrigin;
      ModesForSectorSize(r.sectorSize, r.cdMode, trackMode, dataMode, subchannel);
    }
    // Later entries overwrite this, so the track's last record gives the end.
    if (r.index >= 1 && end) *end = r.end - m_discOrigin;
    if (r.index >= 2) {
      // Positions count from index 1, as in pIndices: a record at 1450 with index 1 at 1150 gives
      // 300. Counting goes on past indexCapacity, so indexCount can exceed the number of positions
      // stored.
      if (indexPositions && count < indexCapacity) indexPositions[count] = r.start - index1Start;
      ++count;
    }
  }
  if (indexCount) *indexCount = count;
  if (flags) *flags = localFlags;
  return found;
}
