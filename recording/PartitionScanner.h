// The partitions of a SCSI disk: the PC partition table of sector 0 and the chain of extended boot records,
// read through the SCSI layer.
#pragma once

#include "PartitionRecord.h"
#include "wintypes.h"

// The disk holds no usable partition table (no signature, an Apple partition map, no partition).
// Entries of type 0x05, 0x0F and 0x85 link to the next extended boot record; all others are partitions.
inline constexpr DWORD kNoPartitionTable = 0x4000000;
// Extended boot records read at most while following a chain, so a chain of links that loops ends.
inline constexpr int kMaxPartitionTables = 256;

// One READ(10) of count 512-byte sectors into buffer (bytes long).
DWORD ReadDiskBlock(DWORD context1, DWORD context2, BYTE hostAdapter, BYTE target, BYTE lun, BYTE* buffer,
                    DWORD sector, WORD count, DWORD bytes);

// On success (0) *count holds the number of records and *records an array allocated with new[] (the caller
// deletes it with delete[]); on failure *records is null and the result is the read's result code or
// kNoPartitionTable.
DWORD ScanPartitionTable(DWORD context1, DWORD context2, BYTE hostAdapter, BYTE target, BYTE lun, BYTE* count,
                         PARTITION_RECORD** records);

// Whether a read result counts as good: success or a unit attention.
bool DiskReadGood(DWORD result);
