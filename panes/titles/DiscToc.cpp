/*
 * Reads a disc's table of contents by SCSI command and turns it into frame offsets, one per track
 * plus the lead-out as the last entry, with an audio flag per track. The disc id is computed from
 * those offsets, so ReadDiscToc must have succeeded first.
 */
#include "DiscToc.h"

#include <cstdio>
#include <cstring>

#include "CddbDiscId.h"
#include "SystemInfo.h"
#include "aspi.h"
#include "scsireq.h"

namespace {

// READ TOC in the form of logical block addresses; a failed command is sent once more.
bool ReadTocBlocks(int adapter, int target, int lun, BYTE* data, WORD length) {
  // The first byte is the command's length, 10; the command itself follows.
  BYTE templ[1 + kMaxCdbLength] = {10, 0x43, 0, 0, 0, 0, 0, 0, BYTE(length >> 8), BYTE(length), 0};
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::memset(data, 0, length);
    BYTE sense[64] = {};
    SCSI_REQUEST request;
    InitScsiRequest(&request, templ, BYTE(adapter), BYTE(target), BYTE(lun), SCSI_DIR_IN, sense, sizeof sense, data,
                    length);
    if (ScsiResultOk(HvlSendCommand(0, 0, &request))) return true;
  }
  return false;
}

}  // namespace

std::string DiscToc::DiscId() const {
  if (Tracks() <= 0) return {};
  uint32_t table[100] = {};
  const int tracks = Tracks() > q9cddb::kMaxTracks ? q9cddb::kMaxTracks : Tracks();
  for (int i = 0; i < tracks; ++i) table[i] = offsets[size_t(i)];
  // The lead-out goes right after the last track used, even when the track count was cut to the
  // maximum.
  table[tracks] = offsets.back();
  char text[16];
  std::snprintf(text, sizeof text, "%08x", q9cddb::ComputeDiscId(uint8_t(tracks), table));
  return text;
}

bool ReadDiscToc(int adapter, int target, int lun, DiscToc& toc) {
  toc = {};
  BYTE data[4 + 8 * 101] = {};
  if (!ReadTocBlocks(adapter, target, lun, data, WORD(sizeof data))) return false;
  // The length field does not count its own two bytes: three tracks and the lead-out give 2 + 4 *
  // 8 = 34, so 36 bytes are valid.
  const size_t length = size_t(data[0] << 8 | data[1]) + 2;
  const size_t end = length < sizeof data ? length : sizeof data;
  bool leadOut = false;
  for (size_t at = 4; at + 8 <= end; at += 8) {
    const BYTE* d = data + at;
    const uint32_t lba = uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
    if (lba > 450000) return false;  // no CD address
    if (d[2] == 0xAA) {
      toc.offsets.push_back(lba + 150);
      leadOut = true;
      break;
    }
    if (d[2] < 1 || d[2] > 99 || toc.offsets.size() >= 99) return false;
    // Block 0 lies 150 frames into the disc, so address 0 is stored as 150.
    toc.offsets.push_back(lba + 150);
    toc.audio.push_back((d[1] & 0x04) == 0);
  }
  if (!leadOut || toc.offsets.size() < 2) {
    toc = {};
    return false;
  }
  for (size_t i = 1; i < toc.offsets.size(); ++i)
    if (toc.offsets[i] <= toc.offsets[i - 1]) {
      toc = {};
      return false;
    }
  return true;
}
