// A session written raw: where its tracks, pregaps and indexes lie, and the blocks the host sends for it
// (main channel and 96 raw P-W subchannel bytes): the lead-in's TOC in Q with CD-Text in R-W, the pregaps
// and tracks with Q positions, catalogue number and ISRC frames, and the lead-out.
#pragma once

#include <string>
#include <vector>

#include "recjob.h"

namespace receng {

struct RawTrack {
  BYTE number = 1;
  BYTE control = 0;           // Q control nibble
  LONG pregapStart = 0;       // index 0 (equal to start: none)
  LONG start = 0;             // index 1
  std::vector<LONG> indexes;  // index 2 on
  std::string isrc;           // 12 characters or empty
};

struct RawSession {
  std::vector<RawTrack> tracks;
  LONG leadInStart = 0;
  LONG leadOut = 0;
  BYTE discType = 0;          // 0x00 CD-DA/CD-ROM, 0x10 CD-i, 0x20 CD-ROM XA
  std::string mcn;            // 13 digits or empty
  bool nextSession = false;   // another session may follow: B0 pointer in the lead-in
  LONG nextProgramArea = 0;
  LONG lastLeadOut = 0;       // latest start of a lead-out the medium allows
};

// Blocks of lead-out a session gets: 90 seconds for the first session of a disc, 30 later.
LONG LeadOutBlocks(bool firstSession);

// The Q channel (12 bytes, CRC included) and P flag of a block at lba. trackIndex: the track the block
// belongs to (ignored in the lead-in and lead-out).
void RawQ(const RawSession& s, size_t trackIndex, LONG lba, BYTE* q, bool& p);

// The 2352 main channel bytes of a block of track t at lba from its source block (null: a pregap block
// the recorder makes up: silence, or an empty sector of the track's mode). Data sectors come with sync,
// header, EDC and ECC, scrambled.
void RawMainChannel(const RECJOB_TRACK& t, const BYTE* source, LONG lba, BYTE* out);

}  // namespace receng
