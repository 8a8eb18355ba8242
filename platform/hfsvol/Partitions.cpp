// The Apple partition map: listing the HFS partitions of a disk or an image file, and the map of a hybrid disc.
#include <cstring>
#include <functional>

#include "HfsState.h"

namespace hfsvol {
namespace {

// Bounds the walk in ListPartitions, whose entry count comes from the disk itself.
constexpr DWORD kMaxMapEntries = 256;  // more entries than any real map holds

using BlockReader = std::function<int(DWORD block, DWORD count, BYTE* out)>;

// Takes number, start and size from the map entry, then reads the volume itself for the name. A
// volume that can't be read still counts as found; one that reads but lacks the signature fails,
// with those three fields already written.
int FillRecord(const BlockReader& read, const BYTE* entry, short number, HFS_PARTITION_INFO* record) {
  record->number = number;
  record->startBlock = Get32(entry + 8);
  record->blockCount = Get32(entry + 12);
  BYTE mdb[512];
  // The master directory block lies two blocks into the volume; the first test keeps the addition
  // from wrapping round to block 0 or 1.
  if (record->startBlock > 0xFFFFFFFFu - 2 || read(record->startBlock + 2, 1, mdb) != HFS_OK)
    return HFS_OK;  // the name stays as it was
  if (Get16(mdb) != 0x4244) return HFS_NOT_HFS;
  const size_t n = std::min<size_t>(mdb[36], 27);
  std::memset(record->volumeName, 0, sizeof record->volumeName);
  std::memcpy(record->volumeName, mdb + 37, n);
  return HFS_OK;
}

// With index 1 or more, finds that HFS partition and fills records[0]; otherwise lists as many as
// *count has room for and sets *count to the number stored.
int ListPartitions(const BlockReader& read, int index, int* count, HFS_PARTITION_INFO* records) {
  if (!count && index < 1) return HFS_BAD_ARGUMENT;
  // *count is both capacity and result, so it is read before being cleared.
  const int capacity = count ? *count : 0;
  if (count) *count = 0;
  BYTE unit[2048];
  int rc = read(0, 4, unit);
  if (rc != HFS_OK) return rc;
  if (Get16(unit) != 0x4552) return HFS_NO_PARTITION_MAP;
  // Starts at 1 so that the loop reaches the first entry, which then supplies the real count.
  DWORD entries = 1;
  int n = 0;
  for (DWORD j = 1; j <= entries; ++j) {
    // Four blocks at a time make one whole 2048-byte CD sector. Blocks 1 to 3 came with block 0;
    // at j = 5, unit holds blocks 4 to 7 and the entry is at offset 512.
    if (j % 4 == 0 && (rc = read(j, 4, unit)) != HFS_OK) return rc;
    const BYTE* entry = unit + (j % 4) * 512;
    if (Get16(entry) != 0x504D) return HFS_NO_PARTITION_MAP;
    if (j == 1) entries = std::min(Get32(entry + 4), kMaxMapEntries);
    // A type that fills all 32 bytes has no terminator, hence the bounded comparison. Skipped
    // entries don't advance n, so numbers count HFS partitions only.
    if (std::strncmp(reinterpret_cast<const char*>(entry + 48), "Apple_HFS", 32) != 0) continue;
    ++n;
    if (index < 1 && n <= capacity) {
      rc = FillRecord(read, entry, short(n), &records[n - 1]);
      if (rc != HFS_OK) return rc;
      *count = n;
    } else if (index >= 1 && n == index) {
      rc = FillRecord(read, entry, short(n), records);
      if (count && rc == HFS_OK) *count = n;
      return rc;
    }
  }
  if (count && index < 1) *count = std::min(n, capacity);
  return index >= 1 ? HFS_NOT_FOUND : HFS_OK;  // an index past the HFS partitions names none
}

}  // namespace
}  // namespace hfsvol

using namespace hfsvol;

int Q9volGetPartitions(BYTE hostAdapter, BYTE target, int index, int* count, HFS_PARTITION_INFO* records) {
  if (!count && index < 1) return HFS_BAD_ARGUMENT;
  DWORD blockSize = 0;
  const int rc = DeviceBlockSize(hostAdapter, target, &blockSize);
  if (rc != HFS_OK) {
    // ListPartitions, which otherwise clears *count, isn't reached on this path.
    if (count) *count = 0;
    return rc;
  }
  return ListPartitions([&](DWORD block, DWORD n, BYTE* out) {
    return DeviceRead(hostAdapter, target, blockSize, block, n, out);
  }, index, count, records);
}

int Q9volGetFilePartitions(std::FILE* file, int index, int* count, HFS_PARTITION_INFO* records) {
  if (!file) return HFS_BAD_ARGUMENT;
  return ListPartitions([&](DWORD block, DWORD n, BYTE* out) {
    // Widened before multiplying: block 0x800000 lies at 4 GiB, past 32 bits.
    return FileRead(file, ULONGLONG(block) * 512, out, n * 512);
  }, index, count, records);
}

int Q9volGetImageVolumes(std::FILE* file, int index, int* count, HFS_PARTITION_INFO* records) {
  // Saved first, because the call below zeroes *count.
  const int capacity = count ? *count : 0;
  int rc = Q9volGetFilePartitions(file, index, count, records);
  if (rc != HFS_NO_PARTITION_MAP) return rc;
  // No partition map: a bare volume fills the whole file, named by its master directory block.
  if (index > 1) return HFS_NOT_FOUND;
  BYTE mdb[512];
  rc = FileRead(file, 2 * 512, mdb, sizeof mdb);
  if (rc != HFS_OK) return rc;
  if (Get16(mdb) != 0x4244) return HFS_NO_PARTITION_MAP;
  if (index < 1 && capacity < 1) return HFS_OK;  // one found, no room for it
  if (fseeko(file, 0, SEEK_END) != 0) return HFS_STREAM_ERROR;
  const off_t bytes = ftello(file);
  if (bytes < 0) return HFS_STREAM_ERROR;
  HFS_PARTITION_INFO& record = records[0];
  record = HFS_PARTITION_INFO{};
  record.number = 1;
  // A tail shorter than 512 bytes is dropped: 1474560 bytes give 2880 blocks.
  record.blockCount = DWORD(std::min<off_t>(bytes / 512, 0xFFFFFFFF));
  std::memcpy(record.volumeName, mdb + 37, std::min<size_t>(mdb[36], 27));
  if (count) *count = 1;
  return HFS_OK;
}

// Lays out four blocks: the descriptor, an entry for the map itself, the HFS entry and a zero
// block. ListPartitions numbers the volume 1 in such a map. volumeStart + volumeBlocks must fit in
// 32 bits.
void Q9volBuildPartitionMap(DWORD volumeBlocks, DWORD volumeStart, const BYTE* pascalName, BYTE out[2048]) {
  std::memset(out, 0, 2048);
  // Driver descriptor: the device's blocks reach to the volume's end.
  Put16(out, 0x4552);
  Put16(out + 2, 512);
  Put32(out + 4, volumeStart + volumeBlocks);
  Put16(out + 8, 1);
  Put16(out + 10, 1);
  auto entry = [&](BYTE* e, DWORD start, DWORD blocks, const char* name, size_t nameLength, const char* type) {
    Put16(e, 0x504D);
    Put32(e + 4, 2);
    Put32(e + 8, start);
    Put32(e + 12, blocks);
    // At most 31 of the field's 32 bytes are filled, so a zero from the memset ends the name.
    std::memcpy(e + 16, name, std::min<size_t>(nameLength, 31));
    std::memcpy(e + 48, type, std::strlen(type));
    Put32(e + 80, 0);
    Put32(e + 84, blocks);
    Put32(e + 88, 0x7F);
  };
  entry(out + 512, 1, 2, "Apple", 5, "Apple_partition_map");
  const size_t nameLength = pascalName ? std::min<size_t>(pascalName[0], 27) : 0;
  entry(out + 1024, volumeStart, volumeBlocks, pascalName ? reinterpret_cast<const char*>(pascalName + 1) : "",
        nameLength, "Apple_HFS");
}
