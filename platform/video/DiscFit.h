// What a video needs before it goes onto a Video CD or Super Video CD: nothing, a new multiplex (its
// streams fit, its packs do not), its audio converted (and so a new multiplex), or a full re-encoding.
#pragma once

#include "VideoFile.h"

namespace video {

enum class Conversion { kNone, kMultiplex, kAudio, kFull };

// From the analysis's values (type, picture, rate, audio, bit rate of the file).
Conversion NeededConversion(const VideoInfo& info, bool superVcd);

// "as is", "re-multiplex", "audio", "full conversion".
const char* ConversionName(Conversion conversion);

}  // namespace video
