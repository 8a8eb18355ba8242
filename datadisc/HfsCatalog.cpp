/*
 * Turns the HFS reader's record, name and date forms into the plain values the tree keeps, copying
 * the name so that it does not depend on the reader's record.
 */
#include "HfsCatalog.h"

#include <algorithm>
#include <cstring>

#include "FsDate.h"
#include "TextConvert.h"
#include "hfsvol.h"

CString MacRomanToAnsi(const BYTE* pascalName, size_t bufferSize) {
  CString out;
  if (!pascalName || bufferSize == 0) return out;
  size_t n = pascalName[0];
  // One byte of the buffer holds the length, so a 32-byte buffer yields at most 31 characters.
  if (n > bufferSize - 1) n = bufferSize - 1;
  out.assign(reinterpret_cast<const char*>(pascalName + 1), n);
  MacRomanToAnsi(out);  // the HFS reader's conversion, in place
  return out;
}

void MacDateToIsoDate(DWORD macDate, BYTE out[7], signed char gmtOffset) {
  // 1904-01-01 is 24107 days before 1970-01-01.
  long long days = (long long)(macDate / 86400) - 24107;
  DWORD secs = macDate % 86400;
  int y, m, d;
  CivilFromDays(days, y, m, d);
  // The 32-bit count of seconds ends in 2040, so the stored year runs from 4 to 140 and fits a
  // byte.
  out[0] = BYTE(y - 1900);
  out[1] = BYTE(m);
  out[2] = BYTE(d);
  out[3] = BYTE(secs / 3600);
  out[4] = BYTE(secs / 60 % 60);
  out[5] = BYTE(secs % 60);
  // Stored as given; the time above is not shifted by it.
  out[6] = BYTE(gmtOffset);
}

HfsCatalogInfo HfsCatalogInfoOf(const HFS_CATINFO& c) {
  HfsCatalogInfo info;
  if (c.name) std::memcpy(info.name, c.name, std::min<size_t>(size_t(c.name[0]) + 1, sizeof info.name));
  info.isFolder = (c.attributes & kHfsAttrFolder) != 0;
  info.id = c.dirId;
  info.parentId = c.parentId;
  info.dataForkLength = c.dataLogicalLength;
  info.modDate = c.modifyDate;
  info.volumeRef = c.vRefNum;
  return info;
}
