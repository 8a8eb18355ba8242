// One partition of a PC partition table, as the partition scanner hands it out and as a partition row or a
// partition drag carries it. Plug-ins read it directly, so its layout is fixed.
#pragma once

#include "wintypes.h"

struct PARTITION_RECORD {
  DWORD dwHostAdapter;
  DWORD dwTarget;
  DWORD dwLun;
  DWORD dwStart;   // first sector, absolute, 512-byte sectors
  DWORD dwLength;  // sector count
  BYTE bType;      // partition type byte of the table entry
  BYTE bTableKind; // 1: an entry of a PC partition table
  BYTE bReserved[2];
};
static_assert(sizeof(PARTITION_RECORD) == 24);

inline constexpr BYTE PARTITION_TABLE_PC = 1;
