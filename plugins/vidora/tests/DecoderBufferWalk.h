// A walk over the packs of an MPEG-1 or MPEG-2 program stream that plays its video through a standard
// decoder's buffer: bytes enter at their arrival (the pack's SCR and multiplex rate), each picture leaves at
// its decoding time (DTS, else PTS, else one frame after the last). Tests hold a produced track to the
// buffer of its format with it.
#pragma once

#include <cstdint>
#include <string>

namespace vidora::testwalk {

struct BufferWalk {
  bool read = false;            // the file could be read and held packs
  uint32_t declaredBound = 0;   // the video buffer bound of its system headers, bytes (0: none declared)
  bool boundsDiffer = false;    // two system headers declare different bounds
  uint64_t mostHeld = 0;        // the most bytes the buffer held at any time
  int pictures = 0;
  int latePictures = 0;         // pictures whose last byte arrived after their decoding time
  double latest = 0;            // how late the latest of them was, seconds
};

BufferWalk WalkVideoBuffer(const std::string& path);

// The bound of a player's video buffer: Video CD 46 KiB, Super Video CD 224 KiB (its decoder's buffer).
inline constexpr uint32_t kVideoCdStdBytes = 46 * 1024;
inline constexpr uint32_t kSuperVideoCdStdBytes = 224 * 1024;
// The most a system header may declare for it: Video CD 46 KiB, Super Video CD 230 KiB.
inline constexpr uint32_t kVideoCdDeclaredBytes = 46 * 1024;
inline constexpr uint32_t kSuperVideoCdDeclaredBytes = 230 * 1024;

}  // namespace vidora::testwalk
