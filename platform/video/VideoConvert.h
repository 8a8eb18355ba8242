// Conversion of a video file into a Video CD (MPEG-1), xVCD (MPEG-1 at double rate) or Super Video CD
// (MPEG-2) program stream of 2324-byte packs: the video re-encoded at the target's size and rate, or
// copied when it already fits; the audio copied when it is the disc's (MP2, 44.1 kHz, two channels), else
// re-encoded to it, and silence when the source has none. The output is written under a temporary name and
// appears complete or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace video {

enum class Target { kVideoCd, kXvcd, kSvcd };

struct ConvertParams {
  Target target = Target::kVideoCd;
  bool pal = true;
  bool highResolution = true;  // Super Video CD: 480x576/480; else 352x288/240
  bool reencodeVideo = true;   // false: the video stream is copied (it must fit the target's rate already:
                               // kXvcd for MPEG-1 above the single rate)
  bool superVcdAudio = false;  // the audio copied when a Super Video CD takes it (else when a Video CD does)
  bool reencodeAudio = false;  // the audio decoded and encoded again even when the disc takes it (a damaged
                               // source's: what cannot be decoded is left out, its time kept as silence)
  // The quantiser matrices the encoded video carries: 1 the standard's own; above 1 every step of them that
  // many times coarser (at most 255), for video the encoder cannot bring down to the rate at its coarsest
  // quantiser with the standard's matrices. A player takes the matrices from the sequence header.
  int matrixScale = 1;
  // Stretches of the output's frames [from, to) encoded at another scale than matrixScale, in order and
  // apart: each begins a new sequence (its header carries its matrices) with a picture coded on its own, as
  // does the stretch after it.
  struct Stretch {
    int64_t from = 0, to = 0;
    int matrixScale = 1;
  };
  std::vector<Stretch> stretches;
  // The source as its caller opened and checked it: read from this descriptor (which stays the caller's),
  // not opened again by its name. -1: opened by its name.
  int sourceFd = -1;
};

// Picture size, frame rate and video bit rate of a target.
struct TargetFormat {
  int width = 0, height = 0;
  int rateNum = 25, rateDen = 1;
  uint32_t videoBitRate = 0;
  uint32_t muxRate = 0;        // bit/s of the multiplex
  uint32_t videoBufferBits = 0;  // the decoder's video buffer (VBV) a player of the format has
  uint32_t playerBufferBytes = 0;  // the player's whole video buffer the multiplex fills (Video CD 46 KiB,
                                   // Super Video CD 224 KiB)
};
TargetFormat GetTargetFormat(const ConvertParams& params);

enum class ConvertResult { kDone, kFailed, kCancelled };

// What the encoder's rate control could not hold: the output's frames (numbers from 0 in display order) whose
// coded picture the player's decoder buffer, filled at the target's video rate, does not hold whole by its
// decoding time, each once, in coding order.
struct ConvertReport {
  std::vector<int64_t> overspentFrames;
};

// progress(fraction 0..1) answers false to cancel. FFmpeg's warnings and errors during the conversion go
// into messages (when given), one line each.
ConvertResult ConvertVideo(const std::string& source, const std::string& output, const ConvertParams& params,
                           const std::function<bool(double)>& progress, std::string& error,
                           std::string* messages = nullptr, ConvertReport* report = nullptr);

// Free bytes for files in a folder's file system; 0 when it cannot be asked.
uint64_t FreeSpace(const std::string& folder);

}  // namespace video
