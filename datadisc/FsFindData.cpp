/*
 * Turns what stat says of a path into the tree's find data, and converts times between Unix
 * seconds and FILETIME. Both ways in end in FsFindDataFromStat, which writes every field but
 * notLink.
 */
#include "FsFindData.h"

#include <sys/stat.h>

FILETIME FileTimeFromUnix(long long seconds, long nanoseconds) {
  // Second 0 of 1970 becomes 116444736000000000 ticks; nanoseconds below 100 are dropped.
  unsigned long long ticks = (unsigned long long)(seconds + 11644473600LL) * 10000000ULL + nanoseconds / 100;
  return FILETIME{DWORD(ticks), DWORD(ticks >> 32)};
}

long long UnixFromFileTime(const FILETIME& time) {
  unsigned long long ticks = (unsigned long long)time.dwHighDateTime << 32 | time.dwLowDateTime;
  // Parts of a second are cut off, and the subtraction is signed, so times before 1970 come out
  // negative.
  return (long long)(ticks / 10000000ULL) - 11644473600LL;
}

BOOL FsFindDataFromPath(const CString& path, FsFindData& out) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return FALSE;  // a link: its target
  // Slashes at the end would leave an empty last component: "/a/b//" gives "b".
  CString trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  size_t slash = trimmed.rfind('/');
  FsFindDataFromStat(slash == CString::npos ? trimmed : trimmed.substr(slash + 1), st, out);
  return TRUE;
}

void FsFindDataFromStat(std::string_view name, const struct stat& st, FsFindData& out) {
  out.longName.assign(name);
  out.shortName.clear();
  out.attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    out.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    out.size = 0;
  } else {
    out.attributes |= FILE_ATTRIBUTE_ARCHIVE;
    out.size = ULONGLONG(st.st_size);
  }
  if (!out.longName.empty() && out.longName[0] == '.' && out.longName != "." && out.longName != "..")
    out.attributes |= FILE_ATTRIBUTE_HIDDEN;
  // Looks at the owner's write bit alone, whoever runs the program.
  if (!(st.st_mode & S_IWUSR)) out.attributes |= FILE_ATTRIBUTE_READONLY;
  out.lastWrite = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  out.device = ULONGLONG(st.st_dev);
  out.inode = ULONGLONG(st.st_ino);
}
