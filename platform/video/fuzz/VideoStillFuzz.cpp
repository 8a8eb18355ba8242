// libFuzzer target: any bytes as a video whose still the thumbnail reader takes (FFmpeg demuxes and
// decodes; what is fuzzed is our seek, decode loop, size checks and scaling). A still always fits the
// square it was asked for, and its rows are all there.
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "VideoStill.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzScratch() + "/still.bin";
  if (!WriteFuzzInput(path, data, size)) return 0;
  constexpr int kSide = 48;
  video::Still still;
  if (video::ReadVideoStill(path, kSide, still)) {
    if (still.width < 1 || still.width > kSide || still.height < 1 || still.height > kSide) __builtin_trap();
    if (still.stride < still.width * 3 || still.rgb.size() < size_t(still.stride) * size_t(still.height))
      __builtin_trap();
  } else if (still.width != 0 || !still.rgb.empty()) {
    __builtin_trap();
  }
  return 0;
}
