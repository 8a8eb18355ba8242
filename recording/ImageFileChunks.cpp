// Disc image file: the list of tagged chunks. Heads are linked from the anchor at 0x9800 in the order
// the chunks were made; each lies behind the one before it, which is what makes a walk end.
#include <algorithm>

#include "ImageFile.h"

using namespace q9d;

BOOL CImageFile::ReadHead(uint64_t offset, ChunkHead& head) {
  uint8_t raw[kChunkHeadBytes];
  if (!ReadAt(offset, raw, sizeof(raw)) || Get32(raw + kChkSize) != kChunkHeadBytes) return FALSE;
  head.offset = offset;
  head.fourcc = Get32(raw + kChkFourCC);
  head.dataSize = Get32(raw + kChkDataSize);
  head.parameter = Get32(raw + kChkParam);
  head.next = Get64(raw + kChkNext);
  return TRUE;
}

BOOL CImageFile::WriteHead(const ChunkHead& head) {
  uint8_t raw[kChunkHeadBytes] = {};
  Put32(raw + kChkSize, kChunkHeadBytes);
  Put32(raw + kChkFourCC, head.fourcc);
  Put32(raw + kChkDataSize, head.dataSize);
  Put32(raw + kChkParam, head.parameter);
  Put64(raw + kChkNext, head.next);
  return WriteAll(head.offset, raw, sizeof(raw));
}

// Follows the list from the anchor. With a fourcc, stops at the first head of it (found); always gives
// the last head reached (last.offset 0 when the list is empty). Fails on a head that cannot be read, that
// lies outside the file or the data area, or whose successor does not lie behind it.
BOOL CImageFile::WalkChunks(uint32_t fourcc, ChunkHead* found, ChunkHead* last) {
  if (m_fd < 0 || HeaderSize() <= kChunkListHeaderBytes) return FALSE;
  if (found) *found = ChunkHead();
  if (last) *last = ChunkHead();
  const uint64_t fileEnd = std::max(FileEnd(), m_dataEnd);
  uint64_t at = AnchorOffset();
  while (at != 0) {
    ChunkHead head;
    if (!ReadHead(at, head)) return FALSE;
    const uint64_t dataEnd = at + kChunkHeadBytes + head.dataSize;
    if (dataEnd > fileEnd) return FALSE;
    if (last) *last = head;
    if (fourcc != 0 && head.fourcc == fourcc) {
      if (found) *found = head;
      return TRUE;
    }
    if (head.next != 0 && (head.next < dataEnd || head.next < kDataStart)) return FALSE;
    at = head.next;
  }
  return fourcc == 0;
}

BOOL CImageFile::OpenChunk(DWORD fourcc, DWORD parameter) {
  if (m_fd < 0 || fourcc == 0) return FALSE;
  if (m_chunk.fourcc != 0 && !CloseChunk(0)) return FALSE;
  if (m_bReadOnly) return FindChunk(fourcc);
  if (HeaderSize() <= kChunkListHeaderBytes) return FALSE;
  ChunkHead last;
  if (!WalkChunks(0, nullptr, &last)) return FALSE;
  if (last.offset == 0) {
    last.offset = kAnchorOffset;
    last.fourcc = kAnchorFourCC;
    Put32(&m_header[kHdrAnchor], uint32_t(kAnchorOffset));
  }
  ChunkHead fresh;
  fresh.offset = m_dataEnd;
  fresh.fourcc = fourcc;
  fresh.parameter = parameter;
  last.next = fresh.offset;
  if (!WriteHead(fresh) || !WriteHead(last)) return FALSE;
  m_dataEnd += kChunkHeadBytes;
  m_tail = Tail::Chunk;
  m_tailChunk = fresh.offset;
  m_chunk = fresh;
  return TRUE;
}

BOOL CImageFile::FindChunk(DWORD fourcc) {
  if (fourcc == 0) return FALSE;
  if (m_chunk.fourcc != 0 && m_chunk.fourcc != fourcc && !CloseChunk(0)) return FALSE;
  ChunkHead found;
  if (!WalkChunks(fourcc, &found, nullptr)) return FALSE;
  m_chunk = found;
  return TRUE;
}

BOOL CImageFile::CloseChunk(DWORD fourcc) {
  if (m_chunk.fourcc == 0) return TRUE;
  if (fourcc != 0 && fourcc != m_chunk.fourcc) return FALSE;
  BOOL ok = TRUE;
  if (!m_bReadOnly && m_fd >= 0) ok = WriteHead(m_chunk);
  m_chunk = ChunkHead();
  return ok;
}

BOOL CImageFile::WriteChunk(DWORD fourcc, DWORD offset, const void* data, DWORD bytes) {
  if (m_fd < 0 || m_bReadOnly || (!data && bytes)) return FALSE;
  if (m_chunk.fourcc != fourcc && !OpenChunk(fourcc, 0)) return FALSE;
  const uint64_t newEnd = uint64_t(offset) + bytes;
  if (newEnd > 0xFFFFFFFFull) return FALSE;
  // Only the item placed last at the data end may grow.
  const bool isTail = m_tail == Tail::Chunk && m_tailChunk == m_chunk.offset;
  if (newEnd > m_chunk.dataSize && !isTail) return FALSE;
  const uint64_t at = m_chunk.offset + kChunkHeadBytes + offset;
  if (!WriteAll(at, data, bytes)) return FALSE;
  m_dataEnd = std::max(m_dataEnd, at + bytes);
  m_chunk.dataSize = std::max<uint32_t>(m_chunk.dataSize, uint32_t(newEnd));
  return TRUE;
}

BOOL CImageFile::ReadChunk(DWORD fourcc, DWORD offset, void* buffer, DWORD bytes) {
  if (m_fd < 0 || (!buffer && bytes)) return FALSE;
  if (m_chunk.fourcc != fourcc && !FindChunk(fourcc)) return FALSE;
  if (uint64_t(offset) + bytes > m_chunk.dataSize) return FALSE;
  return ReadAt(m_chunk.offset + kChunkHeadBytes + offset, buffer, bytes);
}

BOOL CImageFile::GetChunkDataOffset(DWORD fourcc, ULONGLONG* offset) {
  if (!FindChunk(fourcc)) return FALSE;
  if (offset) *offset = m_chunk.offset + kChunkHeadBytes;
  return TRUE;
}
