// The compact copy of a volume: its size for a chosen allocation block size, and a new HFS image holding the
// source's catalog and every fork as one extent, with a fresh bitmap and an empty extents tree.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "HfsState.h"

namespace hfsvol {
namespace {

constexpr DWORD kMaxAllocBlocks = 65535;
constexpr size_t kCopyBuffer = 1 << 20;

struct SizeWalk {
  std::vector<DWORD> sizes;       // candidate allocation block sizes
  std::vector<ULONGLONG> totals;  // forks' bytes, rounded up per candidate
};

ULONGLONG RoundUp(ULONGLONG v, ULONGLONG unit) { return (v + unit - 1) / unit * unit; }

int AddFileSizes(BYTE*, BYTE* data, size_t dataLen, void* context, BOOL*) {
  if (data[0] != 2 || dataLen < 102) return 0;
  auto* walk = static_cast<SizeWalk*>(context);
  for (size_t k = 0; k < walk->sizes.size(); ++k)
    walk->totals[k] += RoundUp(Get32(data + 30), walk->sizes[k]) + RoundUp(Get32(data + 40), walk->sizes[k]);
  return 0;
}

struct CopyWalk {
  Volume* source = nullptr;
  std::FILE* out = nullptr;
  DWORD a = 0;                 // the copy's allocation block size
  ULONGLONG allocStart = 0;    // byte position of allocation block 0
  DWORD nextFree = 0;
  DWORD blocks = 0;            // the copy's allocation blocks
  std::vector<BYTE>* bitmap = nullptr;
  std::vector<BYTE> buffer;
  ULONGLONG size = 0;
  BOOL (*progress)(int) = nullptr;
};

void Mark(std::vector<BYTE>& bitmap, DWORD first, DWORD count) {
  for (DWORD b = first; b < first + count; ++b) bitmap[b / 8] |= BYTE(0x80 >> (b % 8));
}

int WriteZeros(std::FILE* f, ULONGLONG count) {
  static const BYTE zeros[4096] = {};
  while (count > 0) {
    const size_t n = size_t(std::min<ULONGLONG>(count, sizeof zeros));
    if (std::fwrite(zeros, 1, n, f) != n) return HFS_STREAM_ERROR;
    count -= n;
  }
  return HFS_OK;
}

int WriteAt(std::FILE* f, ULONGLONG pos, const BYTE* data, size_t n) {
  if (fseeko(f, off_t(pos), SEEK_SET) != 0 || std::fwrite(data, 1, n, f) != n) return HFS_STREAM_ERROR;
  return HFS_OK;
}

// Copies one fork of the source into the copy's next free blocks and rewrites its fields in the record.
int CopyFork(CopyWalk& w, BYTE* data, DWORD fileId, BYTE forkType) {
  const size_t startAt = forkType ? 34 : 24, physicalAt = forkType ? 40 : 30, extentsAt = forkType ? 86 : 74;
  const DWORD physical = Get32(data + physicalAt);
  if (physical == 0) return HFS_OK;
  Extent first3[3];
  DWORD firstBlocks = 0;
  for (int i = 0; i < 3; ++i) {
    first3[i] = {Get16(data + extentsAt + 4 * i), Get16(data + extentsAt + 4 * i + 2)};
    firstBlocks += first3[i].count;
  }
  std::vector<Extent> more;
  if (ULONGLONG(firstBlocks) * w.source->allocBlockSize < physical) {
    if (firstBlocks > 0xFFFF) return HFS_DAMAGED;
    const int rc = OverflowExtents(*w.source, forkType, fileId, WORD(firstBlocks), more);
    if (rc != HFS_OK) return rc;
  }
  const DWORD blocks = DWORD(RoundUp(physical, w.a) / w.a);
  if (ULONGLONG(w.nextFree) + blocks > w.blocks) return HFS_TOO_LARGE;
  const ULONGLONG target = w.allocStart + ULONGLONG(w.nextFree) * w.a;
  if (fseeko(w.out, off_t(target), SEEK_SET) != 0) return HFS_STREAM_ERROR;
  ULONGLONG done = 0;
  while (done < physical) {
    ULONGLONG allocOffset = 0, runLeft = 0;
    if (!MapForkOffset(*w.source, first3, more, done, &allocOffset, &runLeft)) return HFS_SHORT_FORK;
    const DWORD n = DWORD(std::min<ULONGLONG>({runLeft, physical - done, ULONGLONG(w.buffer.size())}));
    int rc = ReadAlloc(*w.source, allocOffset, w.buffer.data(), n);
    if (rc != HFS_OK) return rc;
    if (fseeko(w.out, off_t(target + done), SEEK_SET) != 0 || std::fwrite(w.buffer.data(), 1, n, w.out) != n)
      return HFS_STREAM_ERROR;
    done += n;
  }
  const int rc = WriteZeros(w.out, ULONGLONG(blocks) * w.a - physical);
  if (rc != HFS_OK) return rc;
  Mark(*w.bitmap, w.nextFree, blocks);
  std::memset(data + extentsAt, 0, 12);
  Put16(data + extentsAt, w.nextFree);
  Put16(data + extentsAt + 2, blocks);
  Put16(data + startAt, w.nextFree);
  Put32(data + physicalAt, blocks * w.a);
  w.nextFree += blocks;
  return HFS_OK;
}

int CopyFile(BYTE*, BYTE* data, size_t dataLen, void* context, BOOL* changed) {
  if (data[0] != 2 || dataLen < 102) return 0;
  auto& w = *static_cast<CopyWalk*>(context);
  const ULONGLONG position = w.allocStart + ULONGLONG(w.nextFree) * w.a;
  if (w.progress && w.size && w.progress(int(position * 100 / w.size))) return HFS_CANCELLED;
  const DWORD fileId = Get32(data + 20);
  int rc = CopyFork(w, data, fileId, 0xFF);
  if (rc == HFS_OK) rc = CopyFork(w, data, fileId, 0);
  *changed = TRUE;
  return rc;
}

}  // namespace
}  // namespace hfsvol

using namespace hfsvol;

int Q9volGetImageSize(short refNum, ULONGLONG* size, BOOL cd, DWORD* allocBlockSize) {
  const Volume* v = FindVolume(refNum);
  if (!v) return HFS_NO_VOLUME;
  SizeWalk walk;
  const DWORD unit = cd ? 2048 : 512, candidates = cd ? 12 : 48;
  for (DWORD k = 1; k <= candidates; ++k) walk.sizes.push_back(k * unit);
  walk.totals.assign(candidates, 0);
  const int rc = Q9volWalkCatalogLeaves(refNum, AddFileSizes, &walk);
  if (rc != HFS_OK) return rc;
  for (size_t k = 0; k < candidates; ++k) {
    // Room for the forks, the extents file, the catalog and one block more within the block count.
    const ULONGLONG catalogBlocks = RoundUp(v->catalogSize, walk.sizes[k]) / walk.sizes[k];
    if (walk.totals[k] / walk.sizes[k] + catalogBlocks + 2 > kMaxAllocBlocks) continue;
    if (size) *size = walk.totals[k];
    if (allocBlockSize) *allocBlockSize = walk.sizes[k];
    return HFS_OK;
  }
  return HFS_TOO_LARGE;  // no allocation block size counts that many blocks
}

int Q9volCopyToFile(short refNum, ULONGLONG* size, DWORD a, std::FILE* out, BOOL (*progress)(int)) {
  Volume* source = FindVolume(refNum);
  if (!source) return HFS_NO_VOLUME;
  if (!size || !out || a == 0 || a % 512 != 0) return HFS_BAD_ARGUMENT;
  BYTE mdb[512];
  DWORD count = sizeof mdb;
  int rc = Q9volRead(refNum, HFS_AREA_VOLUME, &count, 1024, mdb);
  if (rc != HFS_OK) return rc;
  // The new master directory block; the size grows from the forks' total to the whole volume.
  ULONGLONG total = RoundUp(*size, a);
  Put32(mdb + 130, a);
  std::memset(mdb + 134, 0, 12);
  Put16(mdb + 136, 1);
  total += a;
  const DWORD catalogBlocks = DWORD(RoundUp(source->catalogSize, a) / a);
  std::memset(mdb + 150, 0, 12);
  Put16(mdb + 150, 1);
  Put16(mdb + 152, catalogBlocks);
  Put32(mdb + 146, catalogBlocks * a);
  total += ULONGLONG(a) * (catalogBlocks + 1);
  Put32(mdb + 24, DWORD(RoundUp(Get32(mdb + 24), a)));
  // Volumes under 800 KiB are not taken by every reader (they were floppies): smaller copies get free blocks.
  ULONGLONG allocBlocks = total / a;
  const ULONGLONG kSmallestVolume = 800 * 1024;
  while (allocBlocks * a + 1024 < kSmallestVolume) ++allocBlocks;
  if (allocBlocks > kMaxAllocBlocks) return HFS_TOO_LARGE;  // an HFS volume counts blocks in 16 bits
  Put16(mdb + 18, DWORD(allocBlocks));
  Put16(mdb + 14, 3);
  const DWORD bitmapBlocks = DWORD((allocBlocks + 4095) / 4096);
  const DWORD allocStart = (bitmapBlocks + 3 + 3) / 4 * 4;
  Put16(mdb + 28, allocStart);
  Put32(mdb + 20, a);
  Put16(mdb + 34, 0);
  Put32(mdb + 64, 0);
  const ULONGLONG allocStartBytes = ULONGLONG(allocStart) * 512;
  const ULONGLONG volumeBytes = allocStartBytes + allocBlocks * a + 1024;

  std::vector<BYTE> bitmap(size_t(bitmapBlocks) * 512, 0);
  if ((rc = WriteZeros(out, 1024)) != HFS_OK || (rc = WriteAt(out, 1024, mdb, 512)) != HFS_OK ||
      (rc = WriteZeros(out, allocStartBytes - 1536)) != HFS_OK)
    return rc;
  // The extents tree: a header node and nothing else.
  std::vector<BYTE> node(a, 0);
  node[8] = 1;
  Put16(node.data() + 10, 3);
  BYTE* header = node.data() + 14;
  Put16(header + 18, 512);
  Put16(header + 20, 7);
  Put32(header + 22, a / 512);
  Put32(header + 26, a / 512 - 1);
  node[248] = 0x80;
  Put16(node.data() + 510, 14);
  Put16(node.data() + 508, 120);
  Put16(node.data() + 506, 248);
  Put16(node.data() + 504, 504);
  if ((rc = WriteAt(out, allocStartBytes, node.data(), node.size())) != HFS_OK) return rc;
  Mark(bitmap, 0, 1);
  // The catalog, read through its extents, with the header node's counts grown to the new size.
  std::vector<BYTE> piece(32768);
  for (ULONGLONG done = 0; done < source->catalogSize;) {
    DWORD n = DWORD(std::min<ULONGLONG>(piece.size(), source->catalogSize - done));
    if ((rc = Q9volRead(refNum, HFS_AREA_CATALOG, &n, done, piece.data())) != HFS_OK) return rc;
    if (done == 0) {
      const DWORD oldNodes = Get32(piece.data() + 36), newNodes = catalogBlocks * a / 512;
      Put32(piece.data() + 36, newNodes);
      Put32(piece.data() + 40, Get32(piece.data() + 40) + (newNodes - std::min(oldNodes, newNodes)));
    }
    if ((rc = WriteAt(out, allocStartBytes + a + done, piece.data(), n)) != HFS_OK) return rc;
    done += n;
  }
  if ((rc = WriteZeros(out, ULONGLONG(catalogBlocks) * a - source->catalogSize)) != HFS_OK) return rc;
  Mark(bitmap, 1, catalogBlocks);

  // The forks, along the copy's own catalog.
  CopyWalk walk;
  try {
    walk.buffer.resize(kCopyBuffer);
  } catch (const std::bad_alloc&) {
    return HFS_NO_COPY_BUFFER;
  }
  std::fflush(out);
  short copyRef = 0;
  if ((rc = Q9volMountFile(out, 0, &copyRef)) != HFS_OK) return rc;
  walk.source = FindVolume(refNum);
  walk.out = out;
  walk.a = a;
  walk.allocStart = allocStartBytes;
  walk.nextFree = 1 + catalogBlocks;
  walk.blocks = DWORD(allocBlocks);
  walk.bitmap = &bitmap;
  walk.size = volumeBytes;
  walk.progress = progress;
  rc = Q9volWalkCatalogLeaves(copyRef, CopyFile, &walk);
  Q9volUnmount(copyRef);
  if (rc != HFS_OK) return rc;
  // Free blocks, the bitmap, the tail, the alternate master directory block.
  Put16(mdb + 34, DWORD(allocBlocks - walk.nextFree));
  Put16(mdb + 16, walk.nextFree);  // drAllocPtr: where allocation goes on
  const ULONGLONG used = allocStartBytes + ULONGLONG(walk.nextFree) * a;
  if ((rc = WriteAt(out, 1024, mdb, 512)) != HFS_OK || (rc = WriteAt(out, 1536, bitmap.data(), bitmap.size())) ||
      fseeko(out, off_t(used), SEEK_SET) != 0 || (rc = WriteZeros(out, volumeBytes - 1024 - used)) != HFS_OK ||
      (rc = WriteAt(out, volumeBytes - 1024, mdb, 512)) != HFS_OK || (rc = WriteZeros(out, 512)) != HFS_OK)
    return rc ? rc : HFS_STREAM_ERROR;
  if (std::fflush(out) != 0) return HFS_STREAM_ERROR;
  if (progress) progress(100);
  *size = volumeBytes;
  return HFS_OK;
}
