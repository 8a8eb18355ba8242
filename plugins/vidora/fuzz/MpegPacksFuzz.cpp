// libFuzzer target: any bytes as an MPEG program stream of a Video CD track: each pack classified and
// clocked, and the whole stream scanned for its size, sequence header and groups of pictures.
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "MpegPacks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vcdauthor;
  for (size_t at = 0; at < size; at += kPackBytes) {
    const size_t bytes = size - at < kPackBytes ? size - at : kPackBytes;
    ClassifyPack(data + at, bytes);
    PackClock(data + at, bytes);
  }
  static const std::string path = FuzzScratch() + "/stream.mpg";
  if (!WriteFuzzInput(path, data, size)) return 0;
  MpegStreamInfo info;
  std::string error;
  if (ScanMpegStream(path, info, error)) {
    if (info.bytes != size || info.packs != (size + kPackBytes - 1) / kPackBytes) __builtin_trap();
    for (const auto& [seconds, pack] : info.groupStarts)
      if (pack >= info.packs) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();  // a refusal names its reason
  }
  return 0;
}
