/*
 * Lists a SCSI disk's partitions in two walks over the same chain of tables, first counting the
 * entries and then copying them into records. ScanPartitionTable hands WalkChain a visitor for
 * each walk, and WalkChain reads table after table through ReadSector and ReadDiskBlock. Read
 * results travel up unchanged, so the caller sees either the SCSI layer's code or
 * kNoPartitionTable. The output array is allocated after both walks have succeeded, so an early
 * return leaves nothing to free.
 */
#include "PartitionScanner.h"

#include <cstring>
#include <vector>

#include "SystemInfo.h"
#include "aspi.h"
#include "scsireq.h"

namespace {

constexpr int kSector = 512;
constexpr int kMaxCount = 200;

// Partition entries are little-endian: the bytes 3F 00 00 00 give 63.
DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// Link entries: the extended partition in its CHS (5) and LBA (0x0F) forms and the Linux one (0x85).
bool IsLink(BYTE type) { return type == 0x05 || type == 0x0F || type == 0x85; }

bool HasSignature(const BYTE* sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

struct Entry {
  BYTE type;
  DWORD start;
  DWORD length;
};

// The four 16-byte entries start at offset 446, so the last one (i = 3) begins at 494 and ends at
// 510, where the signature starts.
Entry EntryAt(const BYTE* sector, int i) {
  const BYTE* e = sector + 446 + 16 * i;
  return Entry{e[4], Le32(e + 8), Le32(e + 12)};
}

// One sector; a read that did not succeed outright (a unit attention carries no data) is sent once more.
DWORD ReadSector(DWORD c1, DWORD c2, BYTE ha, BYTE target, BYTE lun, BYTE* sector, DWORD at) {
  const DWORD first = ReadDiskBlock(c1, c2, ha, target, lun, sector, at, 1, kSector);
  if (ScsiResultOk(first)) return first;
  return ReadDiskBlock(c1, c2, ha, target, lun, sector, at, 1, kSector);
}

// Walks the chain of tables from sector 0; visit is called with each table's sector and data. Ends at the
// first table without a link, after kMaxPartitionTables tables, or when visit answers false.
template <typename Visit>
DWORD WalkChain(DWORD c1, DWORD c2, BYTE ha, BYTE target, BYTE lun, Visit visit) {
  BYTE sector[kSector];
  DWORD at = 0, extendedStart = 0;
  for (int tables = 0; tables < kMaxPartitionTables; ++tables) {
    const DWORD result = ReadSector(c1, c2, ha, target, lun, sector, at);
    if (!DiskReadGood(result)) return result;
    if (!HasSignature(sector)) return kNoPartitionTable;
    if (!visit(at, sector)) return 0;
    int link = -1;
    for (int i = 0; i < 4 && link < 0; ++i)
      if (IsLink(EntryAt(sector, i).type)) link = i;
    if (link < 0) return 0;
    // A link in sector 0 is absolute and fixes the base; links in later tables count from that
    // base, not from their own sector. With 1000 in sector 0 and 500 in the table there, the walk
    // reads sectors 0, 1000 and 1500.
    const DWORD start = EntryAt(sector, link).start;
    if (at == 0) extendedStart = start;
    at = extendedStart + (at == 0 ? 0 : start);
  }
  return 0;
}

}  // namespace

bool DiskReadGood(DWORD result) { return ResultAcceptable(result); }

DWORD ReadDiskBlock(DWORD context1, DWORD context2, BYTE hostAdapter, BYTE target, BYTE lun, BYTE* buffer,
                    DWORD sector, WORD count, DWORD bytes) {
  static const BYTE kRead10[11] = {10, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // length, then the CDB
  BYTE sense[32] = {};
  SCSI_REQUEST request;
  InitScsiRequest(&request, kRead10, hostAdapter, target, lun, SCSI_DIR_IN, sense, sizeof sense, buffer, bytes);
  // The CDB takes address and count high byte first: sector 0x12345 becomes 00 01 23 45.
  request.cdb[2] = BYTE(sector >> 24);
  request.cdb[3] = BYTE(sector >> 16);
  request.cdb[4] = BYTE(sector >> 8);
  request.cdb[5] = BYTE(sector);
  request.cdb[7] = BYTE(count >> 8);
  request.cdb[8] = BYTE(count);
  return HvlSendCommand(context1, context2, &request);
}

DWORD ScanPartitionTable(DWORD context1, DWORD context2, BYTE hostAdapter, BYTE target, BYTE lun, BYTE* count,
                         PARTITION_RECORD** records) {
  *records = nullptr;
  *count = 0;
  BYTE sector[kSector];
  DWORD result = ReadSector(context1, context2, hostAdapter, target, lun, sector, 0);
  if (!DiskReadGood(result)) return result;
  if (!HasSignature(sector)) return kNoPartitionTable;

  int found = 0;
  result = WalkChain(context1, context2, hostAdapter, target, lun, [&](DWORD, const BYTE* table) {
    for (int i = 0; i < 4; ++i) {
      const BYTE type = EntryAt(table, i).type;
      if (type != 0 && !IsLink(type)) ++found;
    }
    // The limit is tested after a whole table, so the count can reach 199 + 4 = 203, which still
    // fits the BYTE handed back.
    return found < kMaxCount;
  });
  if (result != 0) return result;
  if (found == 0) return kNoPartitionTable;

  std::vector<PARTITION_RECORD> list;
  list.reserve(size_t(found));
  result = WalkChain(context1, context2, hostAdapter, target, lun, [&](DWORD at, const BYTE* table) {
    // The first walk's count caps the second, even if the disk answers differently this time.
    for (int i = 0; i < 4 && int(list.size()) < found; ++i) {
      const Entry e = EntryAt(table, i);
      if (e.type == 0 || IsLink(e.type)) continue;
      PARTITION_RECORD r{};
      r.dwHostAdapter = hostAdapter;
      r.dwTarget = target;
      r.dwLun = lun;
      // A partition's start counts from the table that holds it: an entry of 63 in the table at
      // sector 1500 gives 1563.
      r.dwStart = at + e.start;
      r.dwLength = e.length;
      r.bType = e.type;
      r.bTableKind = PARTITION_TABLE_PC;
      list.push_back(r);
    }
    return int(list.size()) < found;
  });
  if (result != 0) return result;
  if (list.empty()) return kNoPartitionTable;
  *records = new PARTITION_RECORD[list.size()];
  std::memcpy(*records, list.data(), list.size() * sizeof(PARTITION_RECORD));
  *count = BYTE(list.size());
  return 0;
}
