// One part of a file split over the discs of a spanned set (a chain per file).
#pragma once

#include "wintypes.h"

struct SPLIT_EXTENT {
  BYTE discNumber;      // 1-based disc that holds this part
  DWORD startBlock;     // start within the file, in 2048-byte blocks
  DWORD lengthBlocks;
  ULONGLONG totalSize;  // first record: the file's size in bytes
  SPLIT_EXTENT* next;
};
