// The data session of a CD Extra: the session start, the formatter set-up, the file tree handed to the
// host's data-disc tree, and the write pass that turns every 2048-byte block into a raw 2352-byte Mode 2
// sector (sync, absolute address, subheader, EDC, and P/Q parity for Form 1) for the image file or the
// host's disc image.
#pragma once

#include <cstdint>

#include "CdExtraProject.h"

struct ZEB_CALLBACKS;

namespace xtra {

inline constexpr uint32_t kInfoCdpOffset = 75;  // INFO.CDP's block, from the session start
inline constexpr int kPregapSectors = 150;

// Session start: from the disc with CDP_SESSION_FROM_DISC (asked twice), else, or when the disc gives
// none, computed after the last track.
uint32_t FindSessionStart(const CCdExtraProject& project, ZEB_CALLBACKS* host);

// One build's use of the formatter and the host's tree. Prepare borrows both; the destructor gives them
// back (tree entries removed, the host's file-access table restored) whatever happened in between.
class CDataSession {
 public:
  CDataSession(CCdExtraProject& project, ZEB_CALLBACKS* host);
  ~CDataSession();
  CDataSession(const CDataSession&) = delete;
  CDataSession& operator=(const CDataSession&) = delete;

  // Formatter set-up, file tree and layout; false when not ready.
  bool Prepare();
  // The write pass into the image file (replaced only when the whole track was written) or the host.
  bool WriteDataTrack();

 private:
  CCdExtraProject& project_;
  ZEB_CALLBACKS* host_;
};

// Builds one raw Mode 2 sector at lba from a 2048-byte formatter block and its subheader word v (file
// number, channel, submode, coding): Form 2 when the submode says so (the block zero-padded to 2324).
void EncodeBlock(const uint8_t* block, uint32_t lba, uint32_t v, uint8_t* sector);

}  // namespace xtra
