#include "DiscFit.h"

namespace video {

namespace {
// The highest multiplex rate of a Super Video CD.
constexpr uint32_t kSvcdMaxRate = 2778000;
}  // namespace

Conversion NeededConversion(const VideoInfo& v, bool superVcd) {
  const bool discAudio = v.audioKind == kMpegAudio && v.audioRate == 44100;
  const bool vcdVideo = v.type == kVideoCd || v.type == kXvcd ||
                        (v.type == kMpeg1 && IsVideoCdPicture(v.width, v.height, v.framesPerSecond));
  if (superVcd) {
    if (v.type == kSvcd) return Conversion::kNone;
    const bool svcdVideo =
        v.type == kMpeg2 && v.bitRate <= kSvcdMaxRate && IsSuperVideoCdPicture(v.width, v.height, v.framesPerSecond);
    if (!vcdVideo && !svcdVideo) return Conversion::kFull;
  } else {
    if ((v.type == kVideoCd || v.type == kXvcd) && discAudio) return Conversion::kNone;
    if (!vcdVideo) return Conversion::kFull;
  }
  return discAudio ? Conversion::kMultiplex : Conversion::kAudio;
}

const char* ConversionName(Conversion c) {
  switch (c) {
    case Conversion::kNone: return "as is";
    case Conversion::kMultiplex: return "re-multiplex";
    case Conversion::kAudio: return "audio";
    case Conversion::kFull: break;
  }
  return "full conversion";
}

}  // namespace video
