// What the tree keeps of an HFS catalog record (a file or folder of an HFS volume for a hybrid disc), and
// the conversions of its Macintosh name and date.
#pragma once

#include "wintypes.h"

struct HfsCatalogInfo {
  BYTE name[32] = {};        // Pascal string (length byte, at most 31 characters), Mac Roman
  BOOL isFolder = FALSE;
  DWORD id = 0;              // catalog node id
  DWORD parentId = 0;        // the parent folder's id
  ULONGLONG dataForkLength = 0;
  DWORD modDate = 0;         // seconds since 1904-01-01 00:00, local time
  short volumeRef = 0;       // the reader's reference number of the volume that holds it
};

// Seconds from the Macintosh epoch (1904-01-01) to 1970-01-01.
inline constexpr long long kMacEpochToUnix = 2082844800;

struct HFS_CATINFO;
// What the tree keeps of the reader's catalog record.
HfsCatalogInfo HfsCatalogInfoOf(const HFS_CATINFO& record);

// The Pascal string's Mac Roman characters as UTF-8 (the length byte bounded by the buffer).
CString MacRomanToAnsi(const BYTE* pascalName, size_t bufferSize);
// A Mac date as a node date: years since 1900, month, day, hour, minute, second, GMT offset (15 minutes).
void MacDateToIsoDate(DWORD macDate, BYTE out[7], signed char gmtOffset);
