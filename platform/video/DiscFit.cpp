#include "DiscFit.h"

namespace video {

Conversion NeededConversion(const VideoInfo& v, bool superVcd, bool doubleRate) {
  const bool discAudio = IsDiscAudio(v.audioKind, v.audioRate, v.audioChannels, v.audioBitRate, superVcd);
  const VideoCdRate rate = GetVideoCdRate(v);
  if (superVcd) {
    if (v.type == kSvcd) return Conversion::kNone;
    // MPEG-1 video goes into the double-rate multiplex.
    const bool vcdVideo = rate != VideoCdRate::kNone;
    // MPEG-2 by its rate over every stretch, as MPEG-1 on a Video CD.
    const bool svcdVideo =
        v.type == kMpeg2 && FitsSuperVideoCdRate(v) && IsSuperVideoCdPicture(v.width, v.height, v.framesPerSecond);
    if (!vcdVideo && !svcdVideo) return Conversion::kFull;
  } else {
    const bool fits = rate == VideoCdRate::kSingle || (rate == VideoCdRate::kDouble && doubleRate);
    if (!fits) return Conversion::kFull;
    // A disc stream at the rate chosen: kept as it is.
    if ((v.type == kVideoCd || (v.type == kXvcd && rate == VideoCdRate::kDouble)) && discAudio) return Conversion::kNone;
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
