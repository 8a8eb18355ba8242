// The control files of a Video CD 2.0 ("VCD" folder) and of a Super Video CD ("SVCD" folder): INFO,
// ENTRIES, LOT and PSD (playback control with play lists), and the Super Video CD's TRACKS.SVD.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcdauthor {

inline constexpr uint32_t kInfoBlock = 150;
inline constexpr uint32_t kEntriesBlock = 151;
inline constexpr uint32_t kLotBlock = 152;
inline constexpr uint32_t kLotBlocks = 32;
inline constexpr uint32_t kPsdBlock = 184;
inline constexpr int kOffsetMultiplier = 8;

struct ControlTrack {
  uint32_t entryLba = 0;      // first MPEG block of the track (absolute)
  double playingSeconds = 0;  // TRACKS.SVD keeps minutes, seconds and frames (1/75 s) of it
  bool pal = false;
};

// A point where play may start when searching: a group of pictures' first block.
struct ScanPoint {
  double seconds = 0;         // from the start of the disc's play
  uint32_t lba = 0;
};

struct ControlList {
  std::vector<int> items;     // disc track numbers (2 = first MPEG track)
  int previous = -1, next = -1, ret = -1;  // list indexes; -1 none
  int autoWait = 0;
};

struct ControlDisc {
  bool superVcd = false;
  std::string album;          // up to 16 characters
  std::vector<ControlTrack> tracks;
  std::vector<ControlList> lists;  // list i has the list id i + 1
};

// Converts an absolute block address into BCD minutes, seconds, frames (with the 150-block offset).
void PutBcdMsf(uint8_t* out, uint32_t lba);

std::vector<uint8_t> MakeInfo(const ControlDisc& disc, uint32_t psdBytes);
std::vector<uint8_t> MakeEntries(const ControlDisc& disc);
// The play list descriptors; offsets[i] receives list i's offset in the file.
std::vector<uint8_t> MakePsd(const ControlDisc& disc, std::vector<uint32_t>& offsets);
std::vector<uint8_t> MakeLot(const std::vector<uint32_t>& offsets);
std::vector<uint8_t> MakeTracksSvd(const ControlDisc& disc);
// SEARCH.DAT: for every half second of play the last scan point at or before it.
std::vector<uint8_t> MakeSearchDat(const std::vector<ScanPoint>& points, double totalSeconds);

}  // namespace vcdauthor
