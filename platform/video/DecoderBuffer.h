// A player's video buffer as a program stream fills and empties it: the video's bytes enter as they arrive
// (by the packs' clock and multiplex rate) and each picture leaves at its decoding time. A stream plays
// when no picture arrives after its decoding time and the buffer never holds more than the player has.
#pragma once

#include <cstdint>
#include <vector>

namespace video {

class DecoderBuffer {
 public:
  // The next `bytes` bytes of the video arrive evenly from `from` to `to` (seconds).
  void Arrive(uint64_t bytes, double from, double to);
  // The next picture in decoding order: its bytes (headers before it included) end at `end` in the video's
  // bytes; decode is its decoding time in seconds, negative when its packet named none (then one frame
  // after the picture before).
  void Picture(uint64_t end, double decode);
  uint64_t Bytes() const { return total_; }

  struct Result {
    uint64_t mostHeld = 0;   // the most bytes held at any time
    uint32_t late = 0;       // pictures whose last byte arrived after their decoding time
    double latest = 0;       // how late the latest of them was, seconds
    int64_t firstLate = -1, lastLate = -1;  // the first and last of them (in decoding order from 0)
    int64_t mostHeldBefore = -1;  // the picture the buffer held the most before (in decoding order from 0)
  };
  Result Play(double fps) const;

 private:
  struct Stretch {
    uint64_t first, end;
    double from, to;
  };
  struct Removal {
    uint64_t end;
    double decode;
  };
  std::vector<Stretch> stretches_;
  std::vector<Removal> pictures_;
  uint64_t total_ = 0;
};

// The bound of a player's video buffer (its decoding buffer and what the multiplex may add), bytes: what the
// walk holds a stream to. A Super Video CD player's buffer is its decoder's 224 KiB.
inline constexpr uint64_t kVideoCdStdBytes = 46 * 1024;
inline constexpr uint64_t kSuperVideoCdStdBytes = 224 * 1024;
// The most a stream's system header may declare for the video's buffer, bytes.
inline constexpr uint64_t kVideoCdDeclaredBytes = 46 * 1024;
inline constexpr uint64_t kSuperVideoCdDeclaredBytes = 230 * 1024;

}  // namespace video
