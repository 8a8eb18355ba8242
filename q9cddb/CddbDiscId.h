// The standard CD database disc id from a disc's track offsets (header only, so that the program's own
// title store computes the same id as the library).
#pragma once

#include <stdint.h>

namespace q9cddb {

inline constexpr int kMaxTracks = 99;

inline int DigitSum(int n) {
  int sum = 0;
  while (n > 0) {
    sum += n % 10;
    n /= 10;
  }
  return sum;
}

// offsets: frame offsets of the tracks, then the lead-out. When the first offset is 0, the two seconds
// of lead-in (150 frames) are added to every offset, the lead-out included, in the caller's table.
inline uint32_t ComputeDiscId(uint8_t tracks, uint32_t* offsets) {
  if (tracks > kMaxTracks) tracks = kMaxTracks;
  if (offsets[0] == 0)
    for (int i = 0; i <= tracks; ++i) offsets[i] += 150;
  uint32_t n = 0;
  for (int i = 0; i < tracks; ++i) n += uint32_t(DigitSum(int(offsets[i] / 75)));
  const uint32_t t = offsets[tracks] / 75 - offsets[0] / 75;
  return ((n % 255) << 24) | (t << 8) | tracks;
}

}  // namespace q9cddb
