// How a track's blocks go from its source to the recorder: the bytes a source block holds (data mode
// plus 96 subchannel bytes with sub mode 1 or 2), the bytes a written block holds, the MMC data block
// type (track at once), the cue sheet data form (session at once) and the conversion between them.
#pragma once

#include "recjob.h"

namespace receng {

enum class WriteStyle { kTrackAtOnce, kSessionAtOnce, kRaw };

struct BlockFormat {
  DWORD sourceBytes = 0;  // 0: the data mode is unknown
  DWORD writeBytes = 0;
  BYTE blockType = 0;     // MMC write parameters page
  BYTE cueForm = 0;       // cue sheet data form
  bool audio = false;
};

BlockFormat FormatFor(const RECJOB_TRACK& track, WriteStyle style, bool dvd);
// True when a source block is written as it stands (no conversion, no subchannel to drop).
bool WrittenAsItStands(const BlockFormat& format, WORD dataMode);
// One source block into one written block (cooked styles; audio and whole sectors: 2352 bytes).
void ConvertBlock(const BlockFormat& format, WORD dataMode, const BYTE* source, BYTE* out);
// Blocks of pregap before a track's index 1 in a session written at once or raw: what the job gives, at
// least two seconds before the session's first track (previous null) and before an audio track that
// follows a data track, at least three seconds (one for the mode left, two for its own) before a data
// track that follows a track of another mode.
DWORD PregapBefore(const RECJOB_TRACK* previous, const RECJOB_TRACK& track);
// Source blocks ahead of the track proper: the pregap when the data holds it.
DWORD PregapInSource(const RECJOB_TRACK& track);
// Blocks of post-gap after a track's data in its own mode: two seconds after a data track that an audio
// track follows in the session, unless the track's data already ends with as many empty blocks.
DWORD PostgapAfter(const RECJOB_TRACK& track, const RECJOB_TRACK* next, const BlockFormat& format);
// Q control nibble of a track: 4 data, 2 copy permitted, 1 pre-emphasis.
BYTE ControlOf(const RECJOB_TRACK& track);

}  // namespace receng
