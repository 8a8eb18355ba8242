// Reading and writing a volume's areas: the catalog and extents files through their extents (the extents
// overflow tree included), the whole volume and the allocation blocks.
#include <algorithm>
#include <cstring>

#include "HfsState.h"

namespace hfsvol {
namespace {

// Bytes at a position counted from the volume's start.
int ReadRaw(const Volume& v, ULONGLONG pos, BYTE* out, DWORD count) {
  if (count == 0) return HFS_OK;
  if (v.target == kImageTarget) return FileRead(v.file, ULONGLONG(v.start) * 512 + pos, out, count);
  // Devices are read in whole 512-byte blocks, so the byte range is widened to the blocks it
  // touches: 100 bytes at position 1000 give firstBlock 1, skip 488 and 2 blocks.
  const ULONGLONG firstBlock = pos / 512, skip = pos % 512;
  const ULONGLONG blocks = (skip + count + 511) / 512;
  // A length of 0 switches this bound off.
  if (v.length && firstBlock + blocks > v.length) return HFS_READ_PAST_END;
  // The block number is handed on as a DWORD, so a range beyond 32 bits is refused before the cast
  // could wrap it.
  if (v.start + firstBlock + blocks > 0xFFFFFFFFull) return HFS_READ_PAST_END;
  const DWORD block = DWORD(v.start + firstBlock);
  // Aligned reads go straight into the caller's buffer; others need the temporary one, since the
  // widened blocks would overrun out.
  if (skip == 0 && count % 512 == 0) return DeviceRead(v.hostAdapter, BYTE(v.target), v.deviceBlockSize, block,
                                                       DWORD(blocks), out);
  std::vector<BYTE> temp;
  try {
    temp.resize(size_t(blocks) * 512);
  } catch (const std::bad_alloc&) {
    return HFS_NO_MEMORY;
  }
  const int rc = DeviceRead(v.hostAdapter, BYTE(v.target), v.deviceBlockSize, block, DWORD(blocks), temp.data());
  if (rc == HFS_OK) std::memcpy(out, temp.data() + skip, count);
  return rc;
}

ULONGLONG ForkCapacity(const Volume& v, const Extent* first3, const std::vector<Extent>& more) {
  ULONGLONG blocks = 0;
  for (int i = 0; i < 3; ++i) blocks += first3[i].count;
  for (const Extent& e : more) blocks += e.count;
  return blocks * v.allocBlockSize;
}

// Reads a fork (catalog or extents file) piece by piece along its extents.
int ReadFork(Volume& v, const Extent* first3, const std::vector<Extent>& more, ULONGLONG offset, BYTE* out,
             DWORD count) {
  // One read may cross several extents. A successful MapForkOffset leaves runLeft above 0, so each
  // round makes progress; a fork whose extents end before the range does comes back as
  // HFS_DAMAGED.
  while (count > 0) {
    ULONGLONG allocOffset = 0, runLeft = 0;
    if (!MapForkOffset(v, first3, more, offset, &allocOffset, &runLeft)) return HFS_DAMAGED;
    const DWORD n = DWORD(std::min<ULONGLONG>(count, runLeft));
    const int rc = ReadAlloc(v, allocOffset, out, n);
    if (rc != HFS_OK) return rc;
    offset += n, out += n, count -= n;
  }
  return HFS_OK;
}

}  // namespace

int ReadAlloc(Volume& v, ULONGLONG offset, BYTE* out, DWORD count) {
  // The offset counts from allocation block 0, and the bound keeps a bad extent from reaching what
  // follows the allocation blocks.
  if (offset + count > ULONGLONG(v.allocBlocks) * v.allocBlockSize) return HFS_DAMAGED;
  return ReadRaw(v, ULONGLONG(v.firstAllocBlock) * 512 + offset, out, count);
}

// Turns a fork offset into an offset among the allocation blocks, plus the bytes left in that
// extent. With 1024-byte blocks and extents {10, 2} and {50, 3}, offset 2500 passes the first 2048
// bytes and gives allocOffset 50 * 1024 + 452 = 51652 and runLeft 2620. Empty extents have length
// 0 and never match.
bool MapForkOffset(const Volume& v, const Extent* first3, const std::vector<Extent>& more, ULONGLONG offset,
                   ULONGLONG* allocOffset, ULONGLONG* runLeft) {
  ULONGLONG base = 0;
  auto tryExtent = [&](const Extent& e) {
    const ULONGLONG length = ULONGLONG(e.count) * v.allocBlockSize;
    if (offset < base + length) {
      if (DWORD(e.start) + e.count > v.allocBlocks) return false;  // an extent past the volume's end
      *allocOffset = ULONGLONG(e.start) * v.allocBlockSize + (offset - base);
      *runLeft = base + length - offset;
      return true;
    }
    base += length;
    return false;
  };
  for (int i = 0; i < 3; ++i)
    if (tryExtent(first3[i])) return true;
  for (const Extent& e : more)
    if (tryExtent(e)) return true;
  return false;
}

// Reads node n through Q9volRead and checks its links and offset table, so that Record can use the
// offsets unchecked.
int ReadNode(Volume& v, int area, DWORD n, Node& node) {
  const DWORD total = (area == HFS_AREA_CATALOG ? v.catalogSize : v.extentsSize) / kNodeSize;
  if (n >= total) return HFS_DAMAGED;
  DWORD count = kNodeSize;
  const int rc = Q9volRead(v.refNum, area, &count, ULONGLONG(n) * kNodeSize, node.bytes);
  if (rc != HFS_OK) return rc;
  const BYTE* b = node.bytes;
  node.fLink = Get32(b);
  node.type = b[8];
  node.records = Get16(b + 10);
  // Link 0 ends a chain. Only a node linked to itself is caught here; longer loops are for the
  // callers to stop by counting visited nodes.
  if (node.fLink >= total || (node.fLink != 0 && node.fLink == n)) return HFS_DAMAGED;
  if (node.type != 0 && node.type != 0xFF && node.type != 1 && node.type != 2) return HFS_DAMAGED;
  // Record offsets (and the free-space offset after them) ascend between the descriptor and the offset table.
  if (node.records > int((kNodeSize - 14) / 2) - 1) return HFS_DAMAGED;
  // The table holds one offset more than there are records and grows down from the node's end: in
  // a 512-byte node, 3 records put its start at 504.
  const DWORD tableStart = kNodeSize - 2 * (node.records + 1);
  DWORD previous = 14;
  for (int i = 0; i <= node.records; ++i) {
    const DWORD off = Get16(b + kNodeSize - 2 - 2 * i);
    // Equal neighbours pass, so a record may be empty; Record then returns false for it.
    if (off < previous || off > tableStart || (i < node.records && off == tableStart)) return HFS_DAMAGED;
    previous = off;
  }
  return HFS_OK;
}

// A record ends where the next offset begins; for the last one that is the free-space offset. The
// pointer leads into this node's bytes, so reading another node into the same object changes what
// it shows.
bool Node::Record(int i, const BYTE** p, size_t* len) const {
  if (i < 0 || i >= records) return false;
  const DWORD off = Get16(bytes + kNodeSize - 2 - 2 * i), end = Get16(bytes + kNodeSize - 4 - 2 * i);
  *p = bytes + off;
  *len = end - off;
  return end > off;
}

bool SplitRecord(const BYTE* rec, size_t len, const BYTE** data, size_t* dataLen) {
  if (len < 1) return false;
  // The key is its length byte plus that many bytes, padded to an even size: lengths 6 and 7 both
  // put the data at 8. The data may be empty, so callers check dataLen.
  const size_t at = (size_t(rec[0]) + 2) & ~size_t(1);
  if (at > len) return false;
  *data = rec + at;
  *dataLen = len - at;
  return true;
}

// Collects a fork's extents beyond its first three by walking all leaves from the first one, not
// by descending the index. firstBlockAfter is the number of blocks those three cover. A tree
// without leaves gives HFS_OK and an empty list.
int OverflowExtents(Volume& v, BYTE forkType, DWORD fileId, WORD firstBlockAfter, std::vector<Extent>& out) {
  out.clear();
  Node node;
  int rc = ReadNode(v, HFS_AREA_EXTENTS, 0, node);
  if (rc != HFS_OK) return rc;
  if (node.type != 1 || node.records < 1) return HFS_BAD_HEADER_NODE;
  const BYTE* header = node.bytes + 14;
  DWORD leaf = Get32(header + 10);  // bthFNode
  const DWORD total = v.extentsSize / kNodeSize;
  struct Run {
    WORD startBlock;
    Extent e[3];
  };
  std::vector<Run> runs;
  for (DWORD visited = 0; leaf != 0; ++visited) {
    if (visited >= total) return HFS_DAMAGED;  // a loop of leaf links
    rc = ReadNode(v, HFS_AREA_EXTENTS, leaf, node);
    if (rc != HFS_OK) return rc;
    if (node.type != 0xFF) return HFS_DAMAGED;
    for (int i = 0; i < node.records; ++i) {
      const BYTE* rec = nullptr;
      size_t len = 0;
      // The smallest record is an 8-byte key and three 4-byte extents.
      if (!node.Record(i, &rec, &len) || len < 8 + 12 || rec[0] < 7) return HFS_DAMAGED;
      if (rec[1] != forkType || Get32(rec + 2) != fileId) continue;
      const BYTE *data = nullptr;
      size_t dataLen = 0;
      if (!SplitRecord(rec, len, &data, &dataLen) || dataLen < 12) return HFS_DAMAGED;
      Run r{Get16(rec + 6), {}};
      for (int k = 0; k < 3; ++k) r.e[k] = {Get16(data + 4 * k), Get16(data + 4 * k + 2)};
      runs.push_back(r);
    }
    leaf = node.fLink;
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.startBlock < b.startBlock; });
  // Each run must start at the block count reached so far: after 9 blocks, a run with counts 4, 2
  // and 0 starts at 9 and the next at 15.
  DWORD expected = firstBlockAfter;
  for (const Run& r : runs) {
    if (r.startBlock != expected) return HFS_DAMAGED;  // the records must continue the fork without gaps
    for (const Extent& e : r.e) {
      if (e.count == 0) continue;
      if (DWORD(e.start) + e.count > v.allocBlocks) return HFS_DAMAGED;
      out.push_back(e);
      expected += e.count;
    }
  }
  return HFS_OK;
}

}  // namespace hfsvol

using namespace hfsvol;

int Q9volRead(short refNum, int area, DWORD* byteCount, ULONGLONG offset, void* buffer) {
  Volume* v = FindVolume(refNum);
  if (!v) return HFS_NO_VOLUME;
  if (area < 0 || area > 3) return HFS_BAD_AREA;
  if (!byteCount || (!buffer && *byteCount)) return HFS_BAD_ARGUMENT;
  BYTE* out = static_cast<BYTE*>(buffer);
  const DWORD count = *byteCount;
  switch (area) {
    case HFS_AREA_VOLUME: return ReadRaw(*v, offset, out, count);
    case HFS_AREA_ALLOC: return ReadAlloc(*v, offset, out, count);
    // Only the three extents are used here: looking up more would mean reading this same file.
    case HFS_AREA_EXTENTS: return ReadFork(*v, v->extents, {}, offset, out, count);
    default: break;
  }
  // The catalog: its extents past the third come from the extents overflow tree, looked up once.
  if (offset + count > ForkCapacity(*v, v->catalog, v->catalogMore) && !v->catalogMoreRead) {
    // Set before the lookup, so it is not repeated on later reads, even when it finds nothing.
    v->catalogMoreRead = true;
    const DWORD firstThree = DWORD(v->catalog[0].count) + v->catalog[1].count + v->catalog[2].count;
    if (firstThree <= 0xFFFF) OverflowExtents(*v, 0, 4, WORD(firstThree), v->catalogMore);
  }
  return ReadFork(*v, v->catalog, v->catalogMore, offset, out, count);
}

// Unlike Q9volRead, this does not follow extents: the offset is added to the start of the first
// one, so the range must lie inside it. Q9volWalkCatalogLeaves therefore refuses a catalog with a
// second extent before writing.
int Q9volWrite(short refNum, int area, DWORD* byteCount, ULONGLONG offset, const void* data) {
  Volume* v = FindVolume(refNum);
  if (!v) return HFS_NO_VOLUME;
  if (v->target != kImageTarget) return HFS_WRITE_PROTECTED;
  if (area < 0 || area > 3) return HFS_BAD_AREA;
  if (!byteCount || (!data && *byteCount)) return HFS_BAD_ARGUMENT;
  ULONGLONG pos = ULONGLONG(v->start) * 512;
  const ULONGLONG alloc = pos + ULONGLONG(v->firstAllocBlock) * 512;
  if (area == HFS_AREA_ALLOC) pos = alloc;
  if (area == HFS_AREA_CATALOG) pos = alloc + ULONGLONG(v->catalog[0].start) * v->allocBlockSize;
  if (area == HFS_AREA_EXTENTS) pos = alloc + ULONGLONG(v->extents[0].start) * v->allocBlockSize;
  if (fseeko(v->file, off_t(pos + offset), SEEK_SET) != 0) return HFS_STREAM_ERROR;
  const size_t written = std::fwrite(data, 1, *byteCount, v->file);
  // A short write reports through byteCount how much was taken. Even after HFS_OK the bytes may
  // still sit in the stream's buffer until it is flushed.
  if (written != *byteCount) {
    *byteCount = DWORD(written);
    return HFS_STREAM_ERROR;
  }
  return HFS_OK;
}
