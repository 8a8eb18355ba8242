// libFuzzer target: any bytes as a video file analysed for a Video CD track (the demuxers and decoders
// are FFmpeg's; what is fuzzed is our reading of what they report).
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "VideoFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzScratch() + "/video.bin";
  if (!WriteFuzzInput(path, data, size)) return 0;
  video::VideoInfo info;
  if (video::GetVideoInfo(path, info)) {
    if (info.type < video::kMpeg1 || info.type > video::kOtherVideo) __builtin_trap();
    video::IsVideoCdPicture(info.width, info.height, info.framesPerSecond);
    video::IsSuperVideoCdPicture(info.width, info.height, info.framesPerSecond);
  } else if (info.type != video::kNotVideo) {
    __builtin_trap();
  }
  return 0;
}
