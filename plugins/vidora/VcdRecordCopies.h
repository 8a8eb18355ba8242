// Copy operations of three records of the host's shared header that the plug-in exports (the program
// calls none of them; they keep the library's export list whole).
#pragma once

#include "wintypes.h"

#define VCD_RECORD_EXPORT __attribute__((visibility("default")))

struct VCD_RECORD_EXPORT DA {
  DWORD count;
  DWORD values[40];
  void Zero();  // clears the count and the values
  DA& operator=(const DA& other);
};
static_assert(sizeof(DA) == 164);

struct VCD_RECORD_EXPORT Audio {
  CString name;
  DWORD fields[22] = {};
  Audio() = default;
  Audio(const Audio& other);
  Audio& operator=(const Audio& other);
};

struct VCD_RECORD_EXPORT cTocInfo {
  CString first, second;
  DWORD a = 0, b = 0;
  DWORD startValues[100] = {}, lengthValues[100] = {};
  BYTE trackBytes[100] = {}, flags[10] = {}, text[20] = {};
  cTocInfo();
  cTocInfo(const cTocInfo& other);
  cTocInfo& operator=(const cTocInfo& other);
  ~cTocInfo();
};
