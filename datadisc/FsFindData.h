// What the tree knows of a file or folder on disk when it is added: attributes, last-write time, names.
#pragma once

#include <string_view>

#include "wintypes.h"

struct stat;

#ifndef FILE_ATTRIBUTE_READONLY
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x002;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x004;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x080;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr DWORD FILE_ATTRIBUTE_COMPRESSED = 0x800;
#endif

struct FsFindData {
  DWORD attributes = 0;
  FILETIME lastWrite{};  // UTC, 100-ns units since 1601-01-01
  ULONGLONG size = 0;
  CString shortName;  // 8.3 name; there are none on this system, so empty unless a caller has one
  CString longName;   // the name in its folder (UTF-8)
  bool notLink = false;  // the folder's read named it a file or folder of its own, not a symbolic link
  // The file the name led to when the record was made (0, 0: not known), so a reader can tell it is
  // still the same one.
  ULONGLONG device = 0, inode = 0;
};

// Fills the record for a path: the name is the path's last component, type, size and date are those of what
// it names (a symbolic link's target, as its data is); directory bit, hidden for names beginning with '.',
// read-only without write permission, archive for files. FALSE when the path or a link's target cannot be
// examined.
BOOL FsFindDataFromPath(const CString& path, FsFindData& out);
// The same record from a name and what stat said of it.
void FsFindDataFromStat(std::string_view name, const struct stat& st, FsFindData& out);

// FILETIME (UTC) from and to seconds since 1970 (UTC).
FILETIME FileTimeFromUnix(long long seconds, long nanoseconds = 0);
long long UnixFromFileTime(const FILETIME& time);
