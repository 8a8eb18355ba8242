/*
 * Builds and measures the volume labels of a set. FitLayerlapBase and Utf16Units step through
 * UTF-8 by the lead byte's length from SequenceBytes, while the other two functions join or
 * replace the number.
 */
#include "LayerlapLabels.h"

namespace {

// Bytes of the UTF-8 sequence that starts with c (1 for malformed bytes).
size_t SequenceBytes(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string FormatLayerlapLabel(std::string_view base, int disc) {
  return std::string(base) + "_" + std::to_string(disc);
}

std::string NextLayerlapLabel(std::string_view label, int disc) {
  // The length dropped is that of the old number: "SET_9" with disc 9 loses one character and
  // becomes "SET_10", "SET_10" loses two and becomes "SET_11".
  const size_t drop = disc >= 10 ? 2 : 1;
  if (disc < 1 || label.size() < drop) return std::string();
  return std::string(label.substr(0, label.size() - drop)) + std::to_string(disc + 1);
}

size_t Utf16Units(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = SequenceBytes(static_cast<unsigned char>(text[i]));
    if (i + n > text.size()) n = 1;
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

std::string FitLayerlapBase(std::string_view base, int discCount) {
  // Room is kept for the set's highest number, so its discs can share one base: 12 discs need 3
  // units, leaving 13.
  const size_t suffix = 1 + std::to_string(discCount < 1 ? 1 : discCount).size();
  const size_t room = kMaxVolumeLabelUnits > suffix ? kMaxVolumeLabelUnits - suffix : 0;
  size_t units = 0, i = 0;
  while (i < base.size()) {
    size_t n = SequenceBytes(static_cast<unsigned char>(base[i]));
    if (i + n > base.size()) n = 1;
    const size_t u = n == 4 ? 2 : 1;
    if (units + u > room) break;
    units += u;
    i += n;
  }
  return std::string(base.substr(0, i));
}
