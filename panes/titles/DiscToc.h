// The table of contents of the CD in a drive, read by SCSI (READ TOC), as the CD database counts it:
// frame offsets of the tracks (lead-in included) and of the lead-out, and the disc id they make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DiscToc {
  std::vector<uint32_t> offsets;  // one per track, then the lead-out; 150 + logical block address
  std::vector<bool> audio;        // per track
  int Tracks() const { return offsets.empty() ? 0 : int(offsets.size()) - 1; }
  // The CD database id, eight lower-case hexadecimal digits.
  std::string DiscId() const;
};

// False when the drive answers no table of contents with at least one track.
bool ReadDiscToc(int adapter, int target, int lun, DiscToc& toc);
