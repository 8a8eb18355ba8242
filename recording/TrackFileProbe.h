// What kind of track a file holds: a 44.1 kHz 16-bit stereo WAVE file, an ISO image, or raw or cooked
// CD sectors of one of the usual sizes.
#pragma once

#include "wintypes.h"

// A WAVE file's format and sound data, read chunk by chunk (every size bounded by the file). The
// result is the number of whole sample frames (the track's last block is filled up with silence); 0 when
// the file is no WAVE file or has no usable "fmt " and "data" chunks.
DWORD ParseWaveFile(const char* path, DWORD* sampleRate, BOOL* not8Bit, BOOL* stereo, DWORD* dataOffset);

// Classifies a track file. FALSE for a missing, empty or unrecognised file, and for a WAVE file that is
// not 44.1 kHz 16-bit stereo (it holds no track a disc can take as it is).
BOOL ProbeTrackFile(const char* path, WORD* trackMode, WORD* dataMode, DWORD* startBlock, DWORD* blocks,
                    DWORD* dataOffset, BOOL* isWave, DWORD* sampleFrames);
