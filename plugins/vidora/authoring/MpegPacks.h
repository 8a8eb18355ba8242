// Reading an MPEG program stream multiplexed for Video CD or Super Video CD: 2324-byte packs, one per
// Form 2 sector, each classified by the first stream it carries; and the picture size and rate of its
// first sequence header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcdauthor {

inline constexpr uint32_t kPackBytes = 2324;

enum class PackContent { kVideo, kAudio, kOther };

// Stream of the first packet in a pack (after the pack header and a system header).
PackContent ClassifyPack(const uint8_t* pack, size_t bytes);

struct MpegStreamInfo {
  uint64_t bytes = 0;
  uint32_t packs = 0;     // ceil(bytes / 2324)
  int width = 0, height = 0;
  double framesPerSecond = 0;
  bool mpeg2 = false;     // MPEG-2 pack headers
  bool hasAudio = false;
  double seconds = 0;     // from the first to the last pack's clock
  // Packs where a group of pictures starts, with their time from the first pack.
  std::vector<std::pair<double, uint32_t>> groupStarts;
  bool Pal() const { return height == 288 || height == 576; }
};

// The system clock of a pack header in 90 kHz units; -1 without one.
int64_t PackClock(const uint8_t* pack, size_t bytes);

// Reads the stream's size, first sequence header and pack kinds. False with a reason for a file that
// cannot be read, does not start with a pack header, or has a pack that is not a whole 2324-byte pack. With
// opened (the file as its caller opened and checked it, read from its start) path only names it.
bool ScanMpegStream(const std::string& path, MpegStreamInfo& info, std::string& error, int opened = -1);

}  // namespace vcdauthor
