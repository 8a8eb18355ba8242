/*
 * Turns a recorder's speed bits, capability words and serial number into display text and rows,
 * keeping no state between calls.
 */
#include "RecorderInfoText.h"

#include <cstdio>

#include "SpeedCodes.h"
#include "RecordPaneTextIds.h"
#include "ResStrings.h"

std::string FormatWriteSpeeds(DWORD speedWord, DWORD /*capabilities1*/, DWORD capabilities2) {
  // Returns before the speed bits are looked at, so speedWord has no effect for such a recorder.
  if (capabilities2 & 0x100) return LoadResString(IDS_REC_NON_REALTIME);
  const bool dvd = capabilities2 & 0x800;
  std::string text;
  for (int bit = 0; bit < 32; ++bit) {
    if (!(speedWord & (DWORD(1) << bit))) continue;
    const unsigned f = unsigned(SpeedMultiplier(DWORD(1) << bit));
    char entry[32];
    // With the DVD bit set, 48 gives "48x (6x DVD) ", while 12 stays "12x " because it is not a
    // multiple of 8.
    if (dvd && f % 8 == 0) std::snprintf(entry, sizeof entry, "%ux (%ux DVD) ", f, f / 8);
    else std::snprintf(entry, sizeof entry, "%ux ", f);
    text += entry;
  }
  // Drops the last entry's trailing space; with no speed bit set the text is empty and pop_back
  // would be undefined.
  if (!text.empty()) text.pop_back();
  return text;
}

std::vector<CapabilityRow> RecorderCapabilityRows(DWORD w1, DWORD w2, bool audioRead) {
  const auto bit = [](DWORD word, int n) { return (word >> n & 1) != 0; };
  // Row 862 comes from the caller's audioRead, not a capability word, and row 1009 needs bits 4
  // and 5 together: w2 = 0x20 leaves it absent, 0x30 sets it.
  return {{1053, bit(w2, 10)}, {1054, bit(w2, 12)}, {1081, bit(w2, 11)}, {860, bit(w1, 11)},
          {866, bit(w1, 9)},   {864, bit(w1, 5)},   {854, bit(w1, 10)},  {863, bit(w1, 6)},
          {870, bit(w1, 31)},  {852, bit(w1, 22)},  {853, bit(w1, 20)},  {855, bit(w1, 21)},
          {856, bit(w1, 8)},   {858, bit(w1, 17)},  {859, bit(w1, 19)},  {861, bit(w1, 23)},
          {862, audioRead},    {867, bit(w1, 0)},   {868, bit(w1, 16)},  {869, bit(w1, 18)},
          {871, bit(w1, 1)},   {874, bit(w1, 4)},   {872, bit(w1, 2)},   {873, bit(w1, 3)},
          {875, bit(w1, 26)},  {876, bit(w2, 2)},   {965, bit(w2, 1)},   {967, bit(w2, 4)},
          {1009, bit(w2, 4) && bit(w2, 5)}};
}

std::string FormatSerialNumber(DWORD serial) {
  if (serial == 0) return LoadResString(IDS_REC_NOT_AVAILABLE);
  char text[16];
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(serial));
  return text;
}
