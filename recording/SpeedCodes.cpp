#include "SpeedCodes.h"

namespace {

constexpr int kMultipliers[32] = {1,  2,  3,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28,
                                  30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60};

}  // namespace

int SpeedMultiplier(DWORD code) { return SpeedCodeMultiplier(code); }

DWORD SpeedCodeOf(int multiplier) {
  for (int bit = 0; bit < 32; ++bit)
    if (kMultipliers[bit] == multiplier) return DWORD(1) << bit;
  return 0;
}

int FillSpeedList(const _RECORDER_EX* info, DWORD requested, std::vector<DWORD>* codes, DWORD highest) {
  std::vector<DWORD> list;
  const DWORD mask = info ? (info->speedMask ? info->speedMask : info->speeds) : 0;
  for (int bit = 0; bit < 32; ++bit) {
    const DWORD code = DWORD(1) << bit;
    if ((mask & code) && code <= highest) list.push_back(code);
  }
  int index = -1;
  if (!list.empty()) {
    index = 0;
    for (size_t n = 0; n < list.size(); ++n)
      if (requested == DWORD(-1) || list[n] <= requested) index = int(n);
  }
  if (codes) *codes = list;
  return index;
}
