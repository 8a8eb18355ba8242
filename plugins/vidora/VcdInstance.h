// The plug-in's jobs: one CVcdInstance per job (the album, which stands for the disc's data track, or a
// track with one video), the module's list of them and the track record each one gives the host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NotedFile.h"
#include "VideoFile.h"
#include "ZebRecords.h"

namespace vidora {

// Name-option node with room for its text (the text runs on past the node's fixed part).
struct NameOption {
  alignas(ZEB_TRACKOPTION) unsigned char bytes[sizeof(ZEB_TRACKOPTION) + 512] = {};
  ZEB_TRACKOPTION* Node() { return reinterpret_cast<ZEB_TRACKOPTION*>(bytes); }
  void Set(const std::string& text, ZEB_TRACKOPTION* next = nullptr);
};

struct CVcdInstance {
  int width = 0, height = 0;
  uint32_t sampleRate = 0;
  std::string source;
  NotedFile sourceNoted;  // what source led to when it was set: the build reads only that (OpenNotedFile)
  uint32_t frameCount = 0;
  double outputFrameRate = 0, sourceFrameRate = 0;
  uint32_t bitRate = 0;
  uint32_t videoBitRate = 0;  // what the video really carries (0: not measured)
  uint32_t videoPeakRate = 0; // the rate a player's buffer needs over every stretch (0: not measured)
  int videoType = 0, audioKind = 0;
  int audioChannels = 0;
  uint32_t audioBitRate = 0;
  bool damaged = false;        // an MPEG stream cut short or overwritten in places
  bool reencode = false;       // its video is re-encoded whatever it is (the choice for a damaged source)
  bool album = false;
  NameOption name;
  std::string builtFile, targetFile;
  uint32_t startPosition = 0, builtLength = 0;
  bool pal = true, highResolution = true, doubleSpeed = false;
  int interlace = 0;
  uint32_t handle = 0;  // the number the host keeps for the job (and the project section's)

  void SetName(const std::string& text);
};

// Number of blocks a source of that many seconds fills at the single rate.
inline constexpr double kBlocksPerSecond = 75.0;
inline constexpr uint32_t kSingleRate = 1152000;

// Length in blocks the host is told (kUnknownLength when it cannot be known).
DWORD TrackLength(const CVcdInstance& track, bool superVcd);
// Whether a track is long enough to be written (2 seconds).
bool TrackReady(const CVcdInstance& track);

class InstanceList {
 public:
  CVcdInstance* Add(bool album);
  CVcdInstance* Find(uint32_t handle) const;
  // Removes and frees; the head becomes current when the current one goes. False when not in the list.
  bool Remove(uint32_t handle);
  void SortByStart();
  const std::vector<std::unique_ptr<CVcdInstance>>& All() const { return list_; }
  bool Empty() const { return list_.empty(); }
  CVcdInstance* current = nullptr;
  void Clear() {
    list_.clear();
    current = nullptr;
  }

 private:
  std::vector<std::unique_ptr<CVcdInstance>> list_;
  uint32_t nextHandle_ = 1;
};

}  // namespace vidora
