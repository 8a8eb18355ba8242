// The Video CD authoring: lays out a Video CD 2.0 or Super Video CD from a parsed script (the data track
// with its ISO 9660/XA file system and control files, then one MPEG track per MPGTRACK) and hands every
// 2352-byte sector to a sink, track by track.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// A folder or file of the data disc's own tree that goes onto the data track beside the Video CD's files.
struct TreeItem {
  std::vector<std::string> path;  // ISO names from the root: folders "DOCS", files "README.TXT;1"
  bool directory = false;
  uint64_t bytes = 0;
  uint8_t date[7] = {};  // years since 1900, month, day, hour, minute, second, GMT offset (15 minutes)
  const void* key = nullptr;  // the reader's
};

// Reads a tree file's data while the data track is written.
class TreeReader {
 public:
  virtual ~TreeReader() = default;
  virtual bool Open(const TreeItem& item) = 0;
  // Bytes put into out: `bytes` unless the data ends early or cannot be read.
  virtual size_t Read(uint8_t* out, size_t bytes) = 0;
  virtual void Close() = 0;
};

// The tree's items, each folder before what is in it. A folder of the Video CD's own ("EXT", "MPEGAV", ...)
// takes the items below it; a file with the name of one the Video CD writes is refused.
struct DataTree {
  std::vector<TreeItem> items;
  TreeReader* reader = nullptr;
};

enum class AuthorResult { kBuilt, kFailed, kCancelled };

// progress(percent) answers false to cancel.
AuthorResult AuthorDisc(const VcdScript& script, DiscSink& sink, const std::function<bool(int)>& progress,
                        std::string& error, const DataTree* tree = nullptr);

// The blocks of the data track that AuthorDisc lays out for this script and tree, with the MPEG tracks'
// playing times (seconds, one per MPGTRACK) given instead of read from their streams. 0 with error when
// the disc cannot be laid out.
uint32_t DataTrackBlocks(const VcdScript& script, const DataTree* tree, const std::vector<double>& trackSeconds,
                         std::string& error);

// The ISO label of an album name (UTF-8): at most 16 characters, a-z made upper case, every other character
// but A-Z, 0-9 and '_' made one '_'; "VIDEOCD" for an empty name.
std::string IsoLabel(const std::string& album);

}  // namespace vcdauthor
