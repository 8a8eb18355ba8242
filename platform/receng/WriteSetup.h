// What precedes the data of a write: the write parameters page (05h), the write speed, the cue sheet of
// a session written at once, and the recorder's view of the medium.
#pragma once

#include <string>
#include <vector>

#include "MmcDriver.h"
#include "recjob.h"

namespace receng {

struct WriteParameters {
  BYTE writeType = 1;       // 0 incremental, 1 track at once, 2 session at once, 3 raw
  bool testWrite = false;
  bool underrunProtection = true;
  bool nextSession = true;  // another session may follow (multi-session field 11b, else 00b)
  BYTE control = 4;         // track mode nibble
  BYTE blockType = 8;       // data block type
  BYTE sessionFormat = 0;   // 0x00 CD-DA/CD-ROM, 0x10 CD-i, 0x20 CD-ROM XA
  std::string mcn;          // 13 digits or empty
  std::string isrc;         // 12 characters or empty
};
DWORD SetWriteParameters(const MmcDriver& mmc, const WriteParameters& p);
// SET CD SPEED for a speed multiplier (0: the fastest) of a CD or DVD.
DWORD SetWriteSpeed(const MmcDriver& mmc, int multiplier, bool dvd);

// The number of the last track written on the disc (READ DISC INFORMATION; an appendable disc counts the
// empty track that would come next), 0 on a blank disc.
DWORD LastWrittenTrack(const MmcDriver& mmc, int& last);

// The medium as READ DISC INFORMATION and READ TRACK INFORMATION (invisible track) give it.
struct MediumState {
  WORD profile = 0;
  bool dvd = false;
  bool overwritable = false;  // DVD+RW, formatted DVD-RW
  int status = 0;             // 0 blank, 1 appendable, 2 complete
  int lastSessionState = 0;   // 0 empty, 1 incomplete, 3 complete
  LONG nextWritable = -1;     // of the invisible track, -1 when none
  LONG freeBlocks = 0;
  WORD nextTrack = 0;         // number of the invisible track
  LONG leadInStart = -1;      // of the next session (CD), absolute; 0x7FFFFFFF unknown
  LONG capacity = 0;          // last lead-out start (CD) or blocks (DVD)
};
DWORD ReadMediumState(const MmcDriver& mmc, MediumState& out);

// Address to minutes, seconds, frames (LBA 0 = 00:02:00; negative addresses of the lead-in from 90:00:00).
void ToMsf(LONG lba, BYTE& m, BYTE& s, BYTE& f);

// A cue sheet track: control, data form, index 0 (INT32_MIN none), index 1 and further index addresses.
struct CueTrack {
  BYTE number = 1;
  BYTE control = 0;
  BYTE form = 0;
  LONG index0 = 0;
  LONG index1 = 0;
  std::vector<LONG> indexes;
  std::string isrc;
};
std::vector<BYTE> BuildCueSheet(const std::vector<CueTrack>& tracks, LONG leadOut, const std::string& mcn,
                                bool cdText);

}  // namespace receng
