// A still of a video for a preview: a frame from the video's first seconds, scaled to fit a square in the
// picture's display shape.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace video {

// Packed RGB rows of stride bytes each.
struct Still {
  int width = 0, height = 0, stride = 0;
  std::vector<uint8_t> rgb;
};

// The frame at one second (a video's first frames are often black), or at half the length of a shorter
// video, scaled to fit maxSide x maxSide. False for a file that is not a regular file, holds no video
// stream, pictures above the readers' bound (kMaxPicturePixels) or gives no frame before the deadline.
bool ReadVideoStill(const std::string& path, int maxSide, Still& still,
                    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

}  // namespace video
