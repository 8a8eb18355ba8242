// The texts of the recorder information sheet: the write speed list and the capability rows.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

// "1x 4x 16x", with DVD writing "16x (2x DVD)" for speeds that are multiples of 8; a non-real-time
// recorder (capability word 2 bit 8) gets its own text.
std::string FormatWriteSpeeds(DWORD speedWord, DWORD capabilities1, DWORD capabilities2);

struct CapabilityRow {
  UINT textId;
  bool present;
};
// The 29 capability rows in sheet order.
std::vector<CapabilityRow> RecorderCapabilityRows(DWORD capabilities1, DWORD capabilities2, bool audioRead);

// "%lu" of a serial number, or "N/A" when it is 0.
std::string FormatSerialNumber(DWORD serial);
