// What a video needs before it goes onto a Video CD or Super Video CD: nothing, a new multiplex (its
// streams fit, its packs do not), its audio converted (and so a new multiplex), or a full re-encoding.
#pragma once

#include "VideoFile.h"

namespace video {

enum class Conversion { kNone, kMultiplex, kAudio, kFull };

// From the analysis's values (type, picture, rates, audio). doubleRate: a Video CD disc at the double
// rate was chosen, so MPEG-1 video faster than the single rate is kept (and multiplexed at the double
// rate); else such video is re-encoded at the single rate.
Conversion NeededConversion(const VideoInfo& info, bool superVcd, bool doubleRate = false);

// "as is", "re-multiplex", "audio", "full conversion".
const char* ConversionName(Conversion conversion);

}  // namespace video
