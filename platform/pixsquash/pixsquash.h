// pixsquash: turns a picture file into an MPEG video elementary stream of one still picture (sequence
// header, group of pictures, one intra picture, sequence end code).
#pragma once

#include <cstdint>

// Variant codes and the streams they give:
//   2 / 3        MPEG-1, 352 x 240 at 29.97 Hz / 352 x 288 at 25 Hz (normal resolution, NTSC / PAL)
//   0x80 / 0x81  MPEG-1, 704 x 480 / 704 x 576 (high resolution)
//   0x84 / 0x85  MPEG-2, 480 x 480 / 480 x 576 (SVCD resolution)
enum : unsigned {
  PIXSQ_NTSC = 0x02,
  PIXSQ_PAL = 0x03,
  PIXSQ_NTSC_HIGH = 0x80,
  PIXSQ_PAL_HIGH = 0x81,
  PIXSQ_NTSC_SVCD = 0x84,
  PIXSQ_PAL_SVCD = 0x85,
};

// Results.
enum : int {
  PIXSQ_OK = 0,
  PIXSQ_BAD_CODE = 1,      // unknown variant code
  PIXSQ_BAD_PICTURE = 2,   // the source is missing, not a regular file, or not a picture
  PIXSQ_ENCODER = 3,       // the encoder failed (or is not available in this build)
  PIXSQ_WRITE = 4,         // the output could not be written
};

extern "C" {
// Ordinal 1. state: 0 before the first call of a build, then passed unchanged (it counts the stills made).
// The output is created afresh (an existing file is replaced; a link is not followed).
int PixsquashEncode(const char* sourcePath, const char* outputPath, unsigned code, uint32_t* state);
}
