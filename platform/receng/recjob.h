// The job tree the program hands to Q9RE_ExecuteJob: a header, a chain of discs, each with a chain of
// sessions, each with a chain of tracks; the records the engine fills for the callbacks. Native layouts
// in the documented field order; the 32-bit offsets are given in the comments, and the pointer-free
// records keep them exactly.
#pragma once

#include <cstddef>

#include "receng.h"

struct RECJOB_TRACK;
struct RECJOB_ERROR;

// Passed to the status callback (pointer-free: the offsets hold).
struct RECJOB_STATUS {
  DWORD size;
  DWORD flags;  // 0x04 simulation pass
  WORD copy;    // 0x08
  WORD copies;  // 0x0A
  WORD disc;    // 0x0C
  WORD discs;   // 0x0E
  BYTE reserved10[4];
  WORD track;   // 0x14: 0 lead-in, 170 lead-out
  WORD reserved16;
  WORD tracks;  // 0x18
  WORD reserved1A;
  DWORD trackDone;    // 0x1C blocks
  DWORD reserved20;
  DWORD trackLength;  // 0x24
  DWORD totalLength;  // 0x28
  DWORD totalDone;    // 0x2C
  BYTE reserved30[16];
  DWORD bufferLevel;  // 0x40 bytes
  DWORD bufferSize;   // 0x44 bytes, never 0
  DWORD reserved48;
  DWORD results[8];   // 0x4C per chosen recorder
};
static_assert(offsetof(RECJOB_STATUS, track) == 0x14 && offsetof(RECJOB_STATUS, trackDone) == 0x1C &&
              offsetof(RECJOB_STATUS, totalDone) == 0x2C && offsetof(RECJOB_STATUS, bufferLevel) == 0x40 &&
              offsetof(RECJOB_STATUS, results) == 0x4C);

// Passed to a track's read callback.
struct RECJOB_READ {
  DWORD size;
  DWORD flags;  // 0x04: 0x01 restart from the track start, 0x02 end (release the source)
  BYTE reserved08[12];
  WORD track;   // 0x14
  BYTE reserved16[6];
  DWORD continuation;  // 0x1C: 0 new or rewound position
  BYTE reserved20[16];
  BYTE* buffer;        // 0x30
  DWORD requested;     // 0x34 bytes
  DWORD reserved38;
  DWORD returned;      // 0x3C bytes, written by the host
  BYTE reserved40[8];
  void* trackInfo;     // 0x48 the host's ZEB_TRACKINFO
};

// Passed to the new-disc callback.
struct RECJOB_NEWDISC {
  DWORD size;
  DWORD flags;          // 0x04
  DWORD sizeRequired;   // 0x08
  LONG writePosition;   // 0x0C
  DWORD recorderId;     // 0x10: packed id of the recorder the disc is for
  BYTE trackCount;      // 0x14
  BYTE reserved15[3];
};

using RecJobOpenProc = DWORD (*)(RECJOB_TRACK* track);
using RecJobReadProc = DWORD (*)(RECJOB_READ* request);
using RecJobStatusProc = DWORD (*)(RECJOB_STATUS* status);
using RecJobNewDiscProc = DWORD (*)(RECJOB_NEWDISC* request);
using RecJobErrorProc = DWORD (*)(RECJOB_ERROR* error);

struct RECJOB_TRACK {
  DWORD size;
  DWORD flags;                // 0x04: 0x1 PREEMP, 0x2 COPY, 0x100 data by the read callback, 0x200 pregap
                              // given, 0x600 pregap written from the data, 0x800 ISRC, 0x1000 pregap in file,
                              // 0x2000 the data ends with at least two seconds of empty blocks (its run-out)
  RecJobReadProc read;        // 0x08
  RecJobOpenProc open;        // 0x0C
  RECJOB_TRACK* next;         // 0x10
  RECJOB_TRACK* prev;         // 0x14
  void* trackInfo;            // 0x18
  const char* dataFile;       // 0x1C
  BYTE reserved20[8];
  DWORD length;               // 0x28 blocks
  DWORD pregap;               // 0x2C
  DWORD* indexes;             // 0x30
  WORD number;                // 0x34: 0 LEADIN
  WORD trackMode;             // 0x36: 0 DA, 1 ROM, 2 ROM/XA, 3 XA, 4 CD-i
  WORD dataMode;              // 0x38: 0 2048, 1 2056, 2 2324, 3 2332, 4 2336, 5 2340, 6-9 2352 (6 audio most
                              // significant byte first, 7 audio, 8 a whole sector, 9 a scrambled one), 10 CD-Text
  BYTE reserved3A[2];
  char isrc[13];              // 0x3C
  BYTE subMode;               // 0x49
  BYTE indexCount;            // 0x4A
};

struct RECJOB_SESSION {
  DWORD size;
  BYTE kind;       // 0x04: 1 disc at once, 2 track at once
  BYTE closing;    // 0x05: 3 finalize the disc, 2 close the session, 1 leave it open
  WORD tracks;     // 0x06
  DWORD flags;     // 0x08: 0x1 fixed write position, 0x2 CD Extra, 0x4 CD-i, 0x8 raw disc at once
  RECJOB_TRACK* firstTrack;  // 0x0C
  LONG writePosition;        // 0x10
  RECJOB_SESSION* next;      // 0x14
};

struct RECJOB_DISC {
  DWORD size;
  WORD sessions;   // 0x04
  BYTE reserved06[2];
  char mcn[14];    // 0x08
  BYTE reserved16[2];
  RECJOB_SESSION* firstSession;  // 0x18
  RECJOB_DISC* next;             // 0x1C
  DWORD flags;     // 0x20: 0x1 oversize allowed, 0x2 underrun protection off, 0x4 write speed control off
};

struct RECJOB_HEADER {
  DWORD size;
  DWORD recorderId;    // 0x04 first chosen recorder
  WORD speed;          // 0x08
  WORD copies;         // 0x0A
  BYTE testMode;       // 0x0C: 0 write, 1 simulate only, 2 simulate, then write
  BYTE reserved0D;
  WORD discs;          // 0x0E
  BYTE reserved10[4];
  WORD bufferBlocks;   // 0x14
  WORD buffers;        // 0x16
  DWORD finalizeStyle; // 0x18: 10, or 14
  RECJOB_DISC* firstDisc;   // 0x1C
  RECJOB_ERROR* error;      // 0x20
  _q9recengdevice* recorder;  // 0x24 filled by the engine
  BYTE reserved28[8];
  RecJobNewDiscProc newDisc;  // 0x30
  RecJobErrorProc question;   // 0x34
  RecJobStatusProc status;    // 0x38
  DWORD* recorderIds;         // 0x3C with more than one recorder
  DWORD recorderCount;        // 0x40
  DWORD speed32;              // 0x44
};

// Filled by the engine before it asks the error question (the pointer-free part keeps its offsets).
struct RECJOB_ERROR {
  DWORD size;          // 560
  DWORD code;          // 0x04
  DWORD code2;         // 0x08
  DWORD disc;          // 0x0C
  WORD track;          // 0x10
  WORD copy;           // 0x12
  DWORD block;         // 0x14
  DWORD action;        // 0x18 chosen by the host
  DWORD allowed;       // 0x1C
  BYTE reserved20[4];
  char message[256];   // 0x24
  char detail[256];    // 0x124
  DWORD bod;           // 0x224
  DWORD bid;           // 0x228
  RECJOB_HEADER* speedRecord;  // 0x22C on 32-bit hosts: the speed record (the header)
};
static_assert(offsetof(RECJOB_ERROR, action) == 0x18 && offsetof(RECJOB_ERROR, message) == 0x24 &&
              offsetof(RECJOB_ERROR, detail) == 0x124 && offsetof(RECJOB_ERROR, bod) == 0x224 &&
              offsetof(RECJOB_ERROR, bid) == 0x228);

extern "C" DWORD Q9RE_ExecuteJob(RECJOB_HEADER* header);
// Holds the running job from another thread: 1 holds it (no further block is written and no further pass
// begins until released), 0 lets it go on, 2 stops it (it ends as aborted by the user, nothing more
// written). The state stays until the host sets another; the host sets 0 again after the job.
extern "C" DWORD Q9RE_HoldJob(DWORD state);
