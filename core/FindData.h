// The find-data record of a file or folder: what a file drag carries per item (320 bytes, read by plug-ins).
#pragma once

#include "wintypes.h"

// Attribute bits of the record (macros, so that headers defining the same names as constants coexist).
#ifndef FILE_ATTRIBUTE_READONLY
#define FILE_ATTRIBUTE_READONLY 0x001u
#define FILE_ATTRIBUTE_HIDDEN 0x002u
#define FILE_ATTRIBUTE_SYSTEM 0x004u
#define FILE_ATTRIBUTE_DIRECTORY 0x010u
#define FILE_ATTRIBUTE_ARCHIVE 0x020u
#define FILE_ATTRIBUTE_NORMAL 0x080u
#define FILE_ATTRIBUTE_TEMPORARY 0x100u
#define FILE_ATTRIBUTE_COMPRESSED 0x800u
#endif

struct WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];     // UTF-8, NUL-terminated; a drive root holds its full path here
  char cAlternateFileName[14];  // no short names on this system: empty
  BYTE bPadding[2];
};
static_assert(sizeof(WIN32_FIND_DATA) == 320);

// Copies a name into the record's name field, cut on a character boundary so that it stays NUL-terminated.
void SetFindDataName(WIN32_FIND_DATA& record, const char* name);

// Fills the record for what a path names, by stat (never a pattern: "*" and "?" are plain characters). The
// name is the path's last component; a link is followed. FALSE when nothing can be examined there.
BOOL StatFindData(const CString& path, WIN32_FIND_DATA& out);

// 64-bit size of a record.
inline ULONGLONG FindDataSize(const WIN32_FIND_DATA& r) {
  return (ULONGLONG(r.nFileSizeHigh) << 32) | r.nFileSizeLow;
}
