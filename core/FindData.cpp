/*
 * Builds a file's find-data record from one stat call: times become 100 ns counts from 1601, the
 * size is split into two halves, and the attributes come from the type, the name and write access.
 * The record is cleared only after stat succeeds, so a failure leaves the caller's record
 * untouched.
 */
#include "FindData.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

FILETIME FromTimespec(const struct timespec& t) {
  constexpr ULONGLONG kEpochDelta = 11644473600ULL;  // seconds from 1601 to 1970
  const long long secs = t.tv_sec + static_cast<long long>(kEpochDelta);
  // A time before 1601 would wrap as unsigned, so it becomes 0.
  const ULONGLONG v = secs < 0 ? 0 : ULONGLONG(secs) * 10000000ULL + ULONGLONG(t.tv_nsec / 100);
  return FILETIME{DWORD(v & 0xFFFFFFFF), DWORD(v >> 32)};
}

CString LastComponent(const CString& path) {
  CString p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const auto slash = p.rfind('/');
  return slash == CString::npos || p.size() == 1 ? p : p.substr(slash + 1);
}

}  // namespace

void SetFindDataName(WIN32_FIND_DATA& record, const char* name) {
  std::memset(record.cFileName, 0, sizeof record.cFileName);
  size_t n = std::strlen(name);
  if (n >= sizeof record.cFileName) {
    // The field has 260 bytes, so the cut starts at 259; if a three-byte character begins at 258,
    // n steps back to 258 and that character is left out whole.
    n = sizeof record.cFileName - 1;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;  // not inside a character
  }
  std::memcpy(record.cFileName, name, n);
}

BOOL StatFindData(const CString& path, WIN32_FIND_DATA& out) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return FALSE;
  std::memset(&out, 0, sizeof out);
  const CString name = LastComponent(path);
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    attributes |= FILE_ATTRIBUTE_ARCHIVE;
    out.nFileSizeHigh = DWORD(ULONGLONG(st.st_size) >> 32);
    out.nFileSizeLow = DWORD(ULONGLONG(st.st_size) & 0xFFFFFFFF);
  }
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (::access(path.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
  out.dwFileAttributes = attributes;
  out.ftCreationTime = FromTimespec(st.st_ctim);
  out.ftLastAccessTime = FromTimespec(st.st_atim);
  out.ftLastWriteTime = FromTimespec(st.st_mtim);
  SetFindDataName(out, name.c_str());
  return TRUE;
}
