// The list of mounted volumes: mounting from disks and image files, the master directory block.
#include <cstring>

#include "HfsState.h"

namespace hfsvol {

// unique_ptr keeps each Volume at a fixed address while the vector grows, so a pointer from
// FindVolume holds until that volume is unmounted or Q9volInit clears the list.
std::vector<std::unique_ptr<Volume>>& Volumes() {
  static std::vector<std::unique_ptr<Volume>> list;
  return list;
}

Volume* FindVolume(short refNum) {
  for (auto& v : Volumes())
    if (v->refNum == refNum) return v.get();
  return nullptr;
}

// One cursor serves all volumes; its refNum tells which of them it belongs to.
Cursor& CatalogCursor() {
  static Cursor cursor;
  return cursor;
}

void ResetCursor() { CatalogCursor() = Cursor{}; }

// A short read is a failure, though out may be partly filled by then. Each call seeks first, so
// the position left by an earlier one doesn't matter.
int FileRead(std::FILE* f, ULONGLONG pos, BYTE* out, DWORD count) {
  if (!f) return HFS_STREAM_ERROR;
  // off_t is signed, so larger positions are refused before the cast.
  if (pos > ULONGLONG(0x7FFFFFFFFFFFFFFF) || fseeko(f, off_t(pos), SEEK_SET) != 0) return HFS_READ_PAST_END;
  if (std::fread(out, 1, count, f) != count) return std::ferror(f) ? HFS_STREAM_ERROR : HFS_READ_PAST_END;
  return HFS_OK;
}

// Sets only the fields that come from the block, and none when the signature is wrong. Values are
// taken as they stand; the mount functions run MdbSane on them afterwards. mdb must hold at least
// 162 bytes, the end of the third catalog extent.
bool ParseMdb(const BYTE* mdb, Volume& v) {
  if (Get16(mdb) != 0x4244) return false;
  v.allocBlocks = Get16(mdb + 18);
  v.allocBlockSize = Get32(mdb + 20);
  v.firstAllocBlock = Get16(mdb + 28);
  v.extentsSize = Get32(mdb + 130);
  v.catalogSize = Get32(mdb + 146);
  for (int i = 0; i < 3; ++i) {
    v.extents[i] = {Get16(mdb + 134 + 4 * i), Get16(mdb + 136 + 4 * i)};
    v.catalog[i] = {Get16(mdb + 150 + 4 * i), Get16(mdb + 152 + 4 * i)};
  }
  return true;
}

namespace {

// The allocation block size, the catalog and the extents file must lie inside the volume.
bool MdbSane(const Volume& v) {
  // 0x7FFFFE00 is the largest multiple of 512 below 2 GiB.
  if (v.allocBlockSize == 0 || v.allocBlockSize % 512 != 0 || v.allocBlockSize > 0x7FFFFE00) return false;
  if (v.catalog[0].count == 0 || v.extents[0].count == 0) return false;
  // An extent may end exactly at allocBlocks, and an unused one (0, 0) passes.
  for (const Extent* e : {v.catalog, v.extents})
    for (int i = 0; i < 3; ++i)
      if (DWORD(e[i].start) + e[i].count > v.allocBlocks) return false;
  return v.catalogSize >= kNodeSize && v.extentsSize >= kNodeSize;
}

// One above the highest number in use, or 1 for an empty list. With 1, 2 and 3 mounted, unmounting
// 3 makes the next number 3 again, while unmounting 2 makes it 4.
short NextRefNum() {
  short highest = 0;
  for (auto& v : Volumes()) highest = std::max(highest, v->refNum);
  return short(highest + 1);
}

int AddVolume(std::unique_ptr<Volume> v, short* refNum) {
  v->refNum = NextRefNum();
  if (refNum) *refNum = v->refNum;
  Volumes().push_back(std::move(v));
  return HFS_OK;
}

}  // namespace
}  // namespace hfsvol

using namespace hfsvol;

// Numbering restarts at 1 once the list is empty, so a cursor left over could match a new volume.
// Files of mounted images are not closed.
int Q9volInit() {
  Volumes().clear();
  ResetCursor();
  return HFS_OK;
}

// The volume keeps the caller's file pointer without owning it: the file must stay open while
// mounted, and unmounting doesn't close it. length stays 0, unknown.
int Q9volMountFile(std::FILE* file, DWORD startBlock, short* refNum) {
  if (!file) return HFS_BAD_ARGUMENT;
  BYTE mdb[512];
  const int rc = FileRead(file, (ULONGLONG(startBlock) + 2) * 512, mdb, sizeof mdb);
  if (rc != HFS_OK) return rc;
  auto v = std::make_unique<Volume>();
  if (!ParseMdb(mdb, *v)) return HFS_NOT_HFS;
  if (!MdbSane(*v)) return HFS_DAMAGED;
  v->file = file;
  v->target = kImageTarget;
  v->start = startBlock;
  return AddVolume(std::move(v), refNum);
}

// A positive partitionIndex is looked up in the disk's map and overrides partition; otherwise
// partition must be given.
int Q9volMountDevice(BYTE hostAdapter, BYTE target, int partitionIndex, const HFS_PARTITION_INFO* partition,
                     short* refNum) {
  if (target > 7) return HFS_BAD_ARGUMENT;
  DWORD blockSize = 0;
  int rc = DeviceBlockSize(hostAdapter, target, &blockSize);
  if (rc != HFS_OK) return rc;
  HFS_PARTITION_INFO found;
  if (partitionIndex > 0) {
    rc = Q9volGetPartitions(hostAdapter, target, partitionIndex, nullptr, &found);
    if (rc != HFS_OK) return rc;
    partition = &found;
  }
  if (!partition) return HFS_BAD_ARGUMENT;
  BYTE mdb[512];
  rc = DeviceRead(hostAdapter, target, blockSize, partition->startBlock + 2, 1, mdb);
  if (rc != HFS_OK) return rc;
  auto v = std::make_unique<Volume>();
  if (!ParseMdb(mdb, *v)) return HFS_DEVICE_NOT_HFS;
  if (!MdbSane(*v)) return HFS_DAMAGED;
  v->hostAdapter = hostAdapter;
  v->target = target;
  v->deviceBlockSize = blockSize;
  v->start = partition->startBlock;
  v->length = partition->blockCount;
  return AddVolume(std::move(v), refNum);
}

int Q9volUnmount(short refNum) {
  auto& list = Volumes();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->refNum != refNum) continue;
    list.erase(it);
    // The number may be given again: a cursor of the old volume must not lead the new one.
    if (CatalogCursor().refNum == refNum) ResetCursor();
    return HFS_OK;
  }
  return HFS_NO_VOLUME;
}

// Either output may be null; for an unknown refNum neither is written.
int Q9volGetAllocInfo(short refNum, DWORD* allocBlockSize, DWORD* firstAllocBlock) {
  const Volume* v = FindVolume(refNum);
  if (!v) return HFS_NO_VOLUME;
  if (allocBlockSize) *allocBlockSize = v->allocBlockSize;
  if (firstAllocBlock) *firstAllocBlock = v->firstAllocBlock;
  return HFS_OK;
}
