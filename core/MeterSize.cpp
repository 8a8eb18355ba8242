/*
 * Converts a disc size between blocks, megabytes and playing time in whole units, and finds the
 * preset it matches.
 */
#include "MeterSize.h"

#include <algorithm>

MeterFields MeterFromBlocks(unsigned blocks) {
  return {blocks, blocks / kMeterBlocksPerMegabyte, blocks / kMeterBlocksPerMinute,
          (blocks % kMeterBlocksPerMinute) / kMeterBlocksPerSecond};
}

MeterFields MeterFromMegabytes(unsigned megabytes) {
  MeterFields f = MeterFromBlocks(megabytes * kMeterBlocksPerMegabyte);
  f.megabytes = megabytes;
  return f;
}

MeterFields MeterFromTime(unsigned minutes, unsigned seconds) {
  const unsigned blocks = minutes * kMeterBlocksPerMinute + seconds * kMeterBlocksPerSecond;
  // One second is 75 blocks, less than the 512 of a megabyte, so max lifts the result to 1, the
  // lowest value kMeterRanges allows.
  return {blocks, std::max(1u, blocks / kMeterBlocksPerMegabyte), minutes, seconds};
}

int MeterPresetIndex(unsigned blocks) {
  for (int i = 0; i < 8; ++i)
    if (kMeterPresets[i].blocks == blocks) return i;
  return 7;
}
