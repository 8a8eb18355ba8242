// libFuzzer target: any bytes as an MPEG program stream read whole for its packs, its video's bytes and
// its damage.
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "StreamScan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzScratch() + "/stream.mpg";
  if (!WriteFuzzInput(path, data, size)) return 0;
  for (const int videoId : {-1, 0xE0}) {
    video::StreamScan scan;
    if (video::ScanProgramStream(path, videoId, scan) != video::ScanResult::kDone) __builtin_trap();
    if (scan.videoBytes + scan.damagedBytes > size) __builtin_trap();
    if (scan.discPacks && (size == 0 || size % 2324 != 0)) __builtin_trap();
  }
  return 0;
}
