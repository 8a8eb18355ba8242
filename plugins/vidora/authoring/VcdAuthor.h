// The Video CD authoring: lays out a Video CD 2.0 or Super Video CD from a parsed script (the data track
// with its ISO 9660/XA file system and control files, then one MPEG track per MPGTRACK) and hands every
// 2352-byte sector to a sink, track by track.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "VcdScript.h"

namespace vcdauthor {

inline constexpr uint32_t kPregapBlocks = 150;
inline constexpr uint32_t kFrontMargin = 30;
inline constexpr uint32_t kRearMargin = 45;
inline constexpr uint32_t kMinimumDataTrack = 300;

struct TrackPlan {
  int number = 0;             // 1 = the data track
  uint32_t pregapLba = 0;     // first block of the pregap (tracks from 2 on)
  uint32_t startLba = 0;      // index 1
  uint32_t blocks = 0;        // from index 1 to the track's end
};

// Receives the disc: BeginTrack, then every sector of the track (tracks from 2 on start with their
// pregap), then Finish once after the last track.
class DiscSink {
 public:
  virtual ~DiscSink() = default;
  virtual bool BeginTrack(const TrackPlan& track) = 0;
  virtual bool Sector(const uint8_t* sector) = 0;
  virtual bool Finish() = 0;
  // Why a call failed.
  virtual std::string Error() const = 0;
};

enum class AuthorResult { kBuilt, kFailed, kCancelled };

// progress(percent) answers false to cancel.
AuthorResult AuthorDisc(const VcdScript& script, DiscSink& sink, const std::function<bool(int)>& progress,
                        std::string& error);

// The ISO label of an album name: at most 16 characters, a-z made upper case, everything but A-Z, 0-9
// and '_' made '_'; "VIDEOCD" for an empty name.
std::string IsoLabel(const std::string& album);

}  // namespace vcdauthor
