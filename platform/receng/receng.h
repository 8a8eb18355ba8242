// The recording engine's interface: the recorders, the disc in the selected one, its tray, erasing and
// closing, block reading and error texts. Every call returns a status, 0 = success; most also store the engine
// or SCSI code through the last argument.
#pragma once

#include <cstddef>

#include "wintypes.h"

// Status of every call while no recorder is available.
inline constexpr DWORD RE_NO_RECORDER = 0x5000000;
// Engine codes.
inline constexpr DWORD RE_INTERFACE = 0x200;  // the recorder answered what no disc can hold
inline constexpr DWORD RE_USER_ABORT = 0x203;
inline constexpr DWORD RE_PARAMETER = 0x206;
inline constexpr DWORD RE_UNSUPPORTED = 0x20C;
inline constexpr DWORD RE_BEYOND_CAPACITY = 0x210;
inline constexpr DWORD RE_BUFFER_UNDERRUN = 0x10001;
inline constexpr DWORD RE_NO_WRITE_ACCESS = 0x211;  // the recorder's node may only be opened for reading
// A recorder of a job on several left out: the host put no disc in it (the user cancelled its disc request).
inline constexpr DWORD RE_NO_DISC_GIVEN = 0x5000203;

// Multiplier of a speed code: the bit's position names it (1, 2, 3, 4, then the even values 6 to 60);
// 1 for an unknown code (none or several bits).
inline int SpeedCodeMultiplier(DWORD code) {
  if (code == 0 || (code & (code - 1))) return 1;
  int bit = 0;
  while (!(code & 1)) code >>= 1, ++bit;
  return bit < 4 ? bit + 1 : 2 * (bit - 1);
}

// One track of the disc (chain from _DISC_EX::firstTrack).
struct _DISC_TRACK_EX {
  _DISC_TRACK_EX* next;
  BYTE trackNumber;
  BYTE sessionNumber;
  BYTE reserved6[2];
  LONG start;  // block
  LONG end;    // block; length = end - start
  BYTE flags;  // 0x01 pre-emphasis, 0x02 copy prohibited, 0x04 data track, 0x08 four channels
  BYTE reserved17[3];
  DWORD moreFlags;  // 0x20 CD-i track
};

// The disc information record; the engine owns it until its next call.
struct _DISC_EX {
  BYTE mediumType;  // 0 CD-R, 1 CD, 2 CD-RW, 3 DVD, …
  BYTE discSize;    // 0 12 cm, 1 8 cm
  BYTE reserved2[2];
  LONG currentLeadOut;
  LONG leadOut;  // start of the outermost lead-out: the capacity end; -1 unknown
  BYTE sessions;
  BYTE tracks;
  BYTE completeSessions;  // equal to sessions: the disc takes no further session
  char upcEan[15];
  char barcode[15];
  BYTE reserved45[3];
  LONG nextWritable;  // start of a new session; -1 none, 0 blank disc
  BYTE reserved52[4];
  _DISC_TRACK_EX* firstTrack;
};
static_assert(offsetof(_DISC_EX, leadOut) == 8 && offsetof(_DISC_EX, sessions) == 12 &&
              offsetof(_DISC_EX, completeSessions) == 14 && offsetof(_DISC_EX, upcEan) == 15 &&
              offsetof(_DISC_EX, barcode) == 30 && offsetof(_DISC_EX, nextWritable) == 48 &&
              offsetof(_DISC_EX, firstTrack) == 56);

struct _OPENREADPARAMS {
  WORD kind;  // 2 data blocks of 2048 bytes (READ(10)); 1 audio blocks of 2352 bytes (READ CD, CD-DA)
  BYTE reserved[6];
};
static_assert(sizeof(_OPENREADPARAMS) == 8);

// Erasing a rewritable disc (zeroed, size 24). Erase types: 0 whole disc, 1 quick (TOC only), 3 last
// track, 5 undo the last session's close, 6 last session.
struct Q9BLANKRWPARAM {
  DWORD size;
  DWORD reserved4;
  DWORD flags;  // bit 0: the dialog's check box; not used by the engine
  DWORD eraseType;
  DWORD reserved16[2];
};
static_assert(sizeof(Q9BLANKRWPARAM) == 24 && offsetof(Q9BLANKRWPARAM, eraseType) == 12);

// Closing the last session (zeroed, size 20 on 32-bit hosts; here the native size).
struct Q9CLOSESESSIONPARAM {
  DWORD size;
  int (*progress)(int done, unsigned total);  // may be null; answers 1
  DWORD two;                                  // 2
  BYTE finalizeMode;                          // 3 finalize the disc, 2 close the session
  BYTE content;                               // 0 no data track, 1 data track last, 2 data then audio
  WORD reserved;
  DWORD speed;
};

// What a recorder can do (the information block of the device record). The engine owns it until its
// next call.
struct _RECORDER_EX {
  DWORD size;
  BYTE host;            // +4
  BYTE target;          // +5
  BYTE lun;             // +6
  char vendor[9];       // +7
  char product[17];     // +16
  char revision[5];     // +33
  BYTE reserved38[134];
  // +0xAC write modes: 0x1 tray, 0x2 CD-ROM, 0x4 XA, 0x10 CD-DA, 0x20 TAO simulation, 0x40 DAO
  // simulation, 0x200 TAO, 0x400 DAO, 0x800 multisession, 0x80000000 erase.
  DWORD writeModes;
  // +0xB0 features: 0x2 SAO, 0x4 raw, 0x8 raw simulation, 0x10 subchannel, 0x20 lead-in (0x30 CD-Text),
  // 0x400 buffer-underrun protection, 0x800 DVD, 0x1000 write speed control.
  DWORD features;
  BYTE reserved180[4];
  WORD speeds;          // +184 speed mask; 0 unknown
  BYTE reserved186[42];
  // Beyond the block.
  DWORD speedMask;      // 0 unknown
  WORD eraseTypes;      // bit n: erase type n
  WORD bufferKb;
};
static_assert(offsetof(_RECORDER_EX, vendor) == 7 && offsetof(_RECORDER_EX, product) == 16 &&
              offsetof(_RECORDER_EX, revision) == 33 && offsetof(_RECORDER_EX, writeModes) == 0xAC &&
              offsetof(_RECORDER_EX, features) == 0xB0 && offsetof(_RECORDER_EX, speeds) == 184 &&
              offsetof(_RECORDER_EX, speedMask) == 228);

// A recorder as the engine lists it. The packed id: host adapter bits 0-7, target 8-15, LUN 16-23, kind
// 24-31 (0 for a device on a SCSI or IDE bus); -1 for none.
// The medium in a recorder while a job writes to it, as the recorder reports it: the start of the next
// session's lead-in from READ DISC INFORMATION (on a blank CD the ATIP's), the capacity from its last
// possible lead-out start (CD) or its blocks (DVD), and the free blocks of the invisible track.
struct RECENG_MEDIUM {
  DWORD size;
  LONG leadInStart;     // absolute address; -1 none (DVD, or a closed disc)
  DWORD leadInBlocks;   // the lead-in's capacity: blocks from its start to the program area; 0 none
  LONG capacity;        // 0 unknown
  LONG freeBlocks;
};

struct _q9recengdevice {
  char name[64];      // vendor and product
  char driveLetter;   // kept by the recorder list, 0 when unknown
  BYTE host;
  BYTE target;
  BYTE lun;
  BYTE kind;
  _q9recengdevice* nextAvailable;
  _q9recengdevice* nextSameModel;
  // Set while a job runs on the recorder, null otherwise: its capabilities (features 0x20: it writes
  // the lead-in) and the medium it writes.
  const _RECORDER_EX* jobInfo;
  const RECENG_MEDIUM* jobMedium;
};
inline DWORD PackedRecorderId(const _q9recengdevice& d) {
  return DWORD(d.host) | DWORD(d.target) << 8 | DWORD(d.lun) << 16 | DWORD(d.kind) << 24;
}

extern "C" {
DWORD Q9RE_SuppressRecorderWizard(DWORD suppress);
// Lists the recorders (peripheral type 5) of every adapter; the records live until the next call.
_q9recengdevice* Q9RE_GetAvailRecorder(int* count);
DWORD Q9RE_GetLastErr();
// Selects a recorder by packed id (-1: none); answers its record, or null.
_q9recengdevice* Q9RE_SelectRecorder(DWORD id);
_q9recengdevice* Q9RE_SelectedRecorder();
// Selects the listed ones of several recorders for one job (the first becomes the selected recorder);
// count in: the ids, out: how many are listed. RE_NO_RECORDER when none is.
DWORD Q9RE_SelectZarivIdeorder(const DWORD* ids, int* count);
// Every recorder has the one MMC driver: there is no other to assign, so nothing changes (0).
DWORD Q9RE_ChangeRecAssignment(_q9recengdevice* device);
// The capabilities of a listed recorder by packed id: the caller's own copy, valid until the same thread
// asks for that recorder again.
DWORD Q9RE_GetRecorderInfo(DWORD id, _RECORDER_EX** out);
DWORD Q9RE_GetDiscInfo(DWORD selector, _DISC_EX** out, DWORD* error);
// The same for a listed recorder by packed id, whichever is selected (a window's worker asks it so).
DWORD Q9RE_GetRecorderDiscInfo(DWORD id, _DISC_EX** out, DWORD* error);
// Tray: 0 eject after a write, 2 load, 5 query (out byte 2: 0 loaded, 1 no disc, 2 tray out, 3 busy),
// 6 before finalizing (locks the tray), 8 after a write or close (unlocks it), 9 open.
DWORD Q9RE_OpenCloseTray(DWORD code, DWORD* out);
DWORD Q9RE_BlankRW(Q9BLANKRWPARAM* params, DWORD* error);
DWORD Q9RE_CloseSession(Q9CLOSESESSIONPARAM* params, DWORD* error);
DWORD Q9RE_OpenRead(_OPENREADPARAMS* params, DWORD* error);
DWORD Q9RE_ReadBlocks(void* buffer, DWORD firstBlock, DWORD blockCount, DWORD byteCount, DWORD* error);
DWORD Q9RE_CloseRead(DWORD* error);
// 0 when a text was written; size in: the buffer size, out: the text's length.
DWORD Q9RE_TranslateSCSIError(DWORD code, BYTE* text, WORD* size, BYTE reserved, DWORD* error);
}
