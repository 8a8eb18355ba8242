// The sizes of the CD Meter Size dialog: preset media in blocks of 2048 bytes and the conversions
// between blocks, megabytes, and minutes with seconds.
#pragma once

#include "wintypes.h"

inline constexpr unsigned kMeterBlocksPerMegabyte = 512;
inline constexpr unsigned kMeterBlocksPerMinute = 4500;
inline constexpr unsigned kMeterBlocksPerSecond = 75;

struct MeterPreset {
  UINT textId;
  unsigned blocks;  // 0: custom size
};
inline constexpr MeterPreset kMeterPresets[8] = {{1041, 81000},   {1042, 283500},  {1043, 333000},
                                                 {1044, 360000},  {1086, 666000},  {1045, 1927600},
                                                 {1046, 2293600}, {1047, 0}};

struct MeterFields {
  unsigned blocks = 0;
  unsigned megabytes = 0;
  unsigned minutes = 0;
  unsigned seconds = 0;
};
struct MeterRange {
  unsigned low, high;
};
// Ranges of blocks, megabytes, minutes and seconds, in that order.
inline constexpr MeterRange kMeterRanges[4] = {{100, 5000000}, {1, 500000}, {1, 1000}, {0, 59}};

MeterFields MeterFromBlocks(unsigned blocks);
MeterFields MeterFromMegabytes(unsigned megabytes);
MeterFields MeterFromTime(unsigned minutes, unsigned seconds);
// The preset list position of a size: the preset with these blocks, else the last ("custom size").
int MeterPresetIndex(unsigned blocks);
