/*
 * Waits for an operation the drive runs in the background by polling REQUEST SENSE until its
 * in-progress codes vanish, a poll fails or the time limit passes.
 */
#include "ImmediateProgress.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace receng {

DWORD FollowImmediate(const MmcDriver& mmc, const std::function<void(int done, unsigned total)>& progress) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongTimeoutMs);
  int pauseMs = 10;
  for (;;) {
    BYTE sense[18] = {};
    if (DWORD code = mmc.Run({0x03, 0, 0, 0, sizeof sense, 0}, Dir::kIn, sense, sizeof sense)) return code;
    const int key = sense[2] & 0x0F, asc = sense[12], ascq = sense[13];
    const bool inProgress = key == 0x02 && asc == 0x04 && (ascq == 0x07 || ascq == 0x08);
    if (!inProgress) return key == 0 ? 0 : 0x70000000u | DWORD(key) << 24 | DWORD(asc) << 8 | ascq;
    // Bytes 16 and 17 hold progress only when the top bit of byte 15 is set.
    if (progress && (sense[15] & 0x80)) progress(int(sense[16]) << 8 | sense[17], 65536);
    if (std::chrono::steady_clock::now() >= deadline) return 0x70000000u | 0x02u << 24 | 0x0407u;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    // The pauses run 10, 20, 40 ms and so on to 320, then stay at 500.
    pauseMs = std::min(pauseMs * 2, 500);
  }
}

}  // namespace receng
