// What kind of track a file holds: a WAVE file of CD audio (16-bit integer PCM, two channels, 44.1 kHz),
// an ISO image, or raw or cooked CD sectors of one of the usual sizes. ClassifyTrackFile is the one place
// that decides it, from the file's own bytes; every reader of a track file asks it.
#pragma once

#include <cstdint>

#include "wintypes.h"

// A WAVE file's format as its "fmt " chunk gives it (for WAVE_FORMAT_EXTENSIBLE, its subformat's tag).
struct WaveForm {
  uint16_t tag = 0;         // 1 integer PCM, 3 floating point, 6 A-law, 7 mu-law, 2 / 0x11 ADPCM, ...
  bool extensible = false;  // format tag 0xFFFE
  bool knownSubformat = true;  // an extensible file's subformat is one of the standard GUIDs
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;        // bits per sample (the container)
  uint16_t validBits = 0;   // extensible: bits of each sample that hold sound (0: all)
  bool IsCdAudio() const;
};

enum class TrackFileRefusal {
  kNone,
  kCannotOpen,       // missing or unreadable
  kNotRegular,       // a FIFO, device or folder
  kEmpty,
  kWaveNotCdAudio,   // a WAVE file of another form than CD audio (named in the message)
  kBadWave,          // a RIFF WAVE file without usable "fmt " and "data" chunks
  kUnknownSize,      // no sector size of a track divides its size
};

struct TrackFileKind {
  TrackFileRefusal refusal = TrackFileRefusal::kCannotOpen;
  WORD trackMode = 0, dataMode = 0;
  DWORD startBlock = 0, blocks = 0;
  DWORD dataOffset = 0;    // WAVE: file offset of the sound data
  DWORD sampleFrames = 0;  // WAVE: whole sample frames
  bool isWave = false;     // a WAVE file of CD audio
  // The file's own bytes say what its sectors are (a WAVE header, a sector's sync pattern and mode byte,
  // the mode byte of a 2340-byte sector, a volume descriptor); otherwise only its size and name do.
  bool selfDescribed = false;
  uint64_t size = 0;
  WaveForm wave;  // for a WAVE file, also a refused one
  bool ok() const { return refusal == TrackFileRefusal::kNone; }
};

// Classifies the file open in fd (name gives its extension only). Decides on what was opened.
TrackFileKind ClassifyTrackFile(int fd, const char* name);
// Opens path (a regular file only) and classifies it.
TrackFileKind ClassifyTrackFile(const char* path);

// Whether a track of trackMode / dataMode (and subMode) can be read from the file: the kind of content it
// holds (sound or data sectors) and its sector size match what the file is; a file without a header (raw
// PCM, or sectors without sync pattern or volume descriptor) holds CD audio as well. Where not, the file's
// own kind stands (FitRecordToFile).
bool RecordFitsFile(const TrackFileKind& kind, WORD trackMode, WORD dataMode, BYTE subMode);
// The file as a track of trackMode / dataMode reads it: a headerless file that no sector size divides is
// CD audio when the track says so (its last block a part one, filled up with silence); otherwise kind.
TrackFileKind KindForTrack(const TrackFileKind& kind, WORD trackMode, WORD dataMode);
// Sets trackMode and dataMode to what the file holds unless they already fit it.
void FitRecordToFile(const TrackFileKind& kind, WORD& trackMode, WORD& dataMode, BYTE subMode);

// The message naming a track file that cannot be a track and why (empty for a track).
CString TrackFileRefusalText(const CString& path, const TrackFileKind& kind);

// A WAVE file's format and sound data, read chunk by chunk (every size bounded by the file). The
// result is the number of whole sample frames (the track's last block is filled up with silence); 0 when
// the file is no WAVE file or has no usable "fmt " and "data" chunks.
DWORD ParseWaveFile(const char* path, DWORD* sampleRate, BOOL* not8Bit, BOOL* stereo, DWORD* dataOffset);

// Classifies a track file. FALSE for a missing, empty or unrecognised file, and for a WAVE file that is
// not CD audio (it holds no track a disc can take as it is).
BOOL ProbeTrackFile(const char* path, WORD* trackMode, WORD* dataMode, DWORD* startBlock, DWORD* blocks,
                    DWORD* dataOffset, BOOL* isWave, DWORD* sampleFrames);
