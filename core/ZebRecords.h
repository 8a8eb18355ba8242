// Records that cross between the program and project-type plug-ins, and that the program's own jobs
// use in the same form: the project type record, the track record with its option nodes and the host
// information record. Field order and integer widths are those of the plug-in interface; pointers are
// native, so a record's size field holds sizeof of the struct here. The pointer-free host information
// record keeps its exact byte offsets.
#pragma once

#include <cstddef>

#include "wintypes.h"

class CCDJob;
struct ZEB_TRACKOPTION;

// --- Project type record ---

struct ZEB_PLUGINFO {
  char szTypeId[20];            // "ISO9660", "VCD1", … compared without regard to case
  char szDisplayName[64];
  char szPluginFile[64];        // library file; empty for built-in types
  char* pszDescription;         // may be null
  DWORD dwDescriptionFlags;     // PID_DESCRIPTION_OWNED
  BYTE reserved1[56];
  WORD wTypeCode;
  WORD wReserved;
  DWORD dwCombination;          // PIC_ bits
  DWORD dwDropMask;
  DWORD dwFlags;                // PIF_ bits
  DWORD bEnabled;
  DWORD dwImageIndex;
  DWORD dwDefaultTrackMode;     // low 16 bits; 0xFFFF none
  ZEB_PLUGINFO* pNext;
  WORD wCategory;               // 0 other, 1 data, 2 audio, 3 video, 4 copy
  WORD wMruOrder;
  char* pszHistoryFile;         // with PIF_TEMPLATE or PIF_HISTORY
};

enum : DWORD {
  PID_DESCRIPTION_OWNED = 0x1,

  PIC_SEVERAL = 0x1,            // several jobs of this type code may be in one project
  PIC_ADD_TO_NONEMPTY = 0x2,    // may be added to a project that already has jobs

  PIF_HOSTCOPY = 0x100,
  PIF_TEMPLATE = 0x200,
  PIF_HISTORY = 0x400,
  PIF_HISTORY_IMAGE = 0x800,
  PIF_HISTORY_PROJECT = 0x1000,
  PIF_FIRSTJOB_ON_NEW = 0x1000000,
  PIF_NO_PROJECT_NAME = 0x2000000,
  PIF_OPEN_RECORD_PANE = 0x4000000,
  PIF_SHOW_JOB = 0x8000000,
  PIF_EXCLUSIVE = 0x10000000,
  PIF_TRACK_SESSION = 0x20000000,
  PIF_TRACK_LAST = 0x40000000,
  PIF_TRACK_FIRST = 0x80000000,
};

// Categories.
enum : WORD {
  PCAT_OTHER = 0, PCAT_DATA = 1, PCAT_AUDIO = 2, PCAT_VIDEO = 3, PCAT_COPY = 4, PCAT_DELETED = 0xFFFE
};

// --- Track record ---

struct ZEB_TRACKINFO {
  WORD wSize;                   // sizeof(ZEB_TRACKINFO)
  WORD wTrackMode;              // TM_ values; 0xFFFF unknown
  DWORD dwLength;               // blocks; 0xFFFFFFFF unknown
  char szSourceFile[264];
  DWORD dwFlags;                // TF_ bits
  DWORD dwRequest;              // request word of the table rebuild
  BYTE reserved1[8];
  DWORD dwPrivate;              // owner's private word (a plug-in keeps its instance there)
  WORD wIndexCount;
  DWORD* pIndices;              // index points (block offsets)
  DWORD dwPregap;               // blocks; valid with TF_PREGAP
  WORD wDataMode;               // 0..9
  char szISRC[13];
  BYTE reserved2[5];
  CCDJob* pJob;                 // owning job (set by the host)
  DWORD dwTableIndex;           // index in the track table (set by the host)
  ZEB_TRACKOPTION* pOptions;
  BYTE bSubMode;                // 1 or 2: 96 subchannel bytes follow each block in the source file
  BYTE reserved3[3];
  ZEB_PLUGINFO* pTypeInfo;      // type record of the owning job (set by the host)
};

// Track modes.
enum : WORD { TM_CDDA = 0, TM_CDROM = 1, TM_CDROMXA = 2, TM_CDXA = 3, TM_CDI = 4, TM_UNKNOWN = 0xFFFF };

// Track flags.
enum : DWORD {
  TF_DAORAW = 0x1,
  TF_DVD = 0x2,
  TF_MAIN1 = 0x10,
  TF_MAIN2 = 0x20,
  TF_OVRLEN = 0x40,
  TF_WRPRE = 0x80,
  TF_COPYPR = 0x100,
  TF_PREEMP = 0x200,
  TF_LEADIN = 0x400,
  TF_NEWDISC = 0x800,
  TF_DSCCHG = 0x2000,
  TF_UNKNOWNLEN = 0x4000,
  TF_RAW = 0x8000,
  TF_WRPOS = 0x10000,
  TF_RED = 0x40000,
  TF_YELLOW = 0x60000,
  TF_COLOR_MASK = 0x60000,
  TF_MAKE_CDI = 0x80000,
  TF_PREGAP = 0x100000,
  TF_SHOW_TRACKLIST = 0x200000,
  TF_NOWINDOW = 0x200000,       // the job has no window of its own
  TF_HASPROPS = 0x400000,       // the job has a properties dialog
  TF_FILESYS = 0x2000000,
  TF_LASTJOB = 0x4000000,
  TF_FIRSTJOB = 0x8000000,
  TF_SESSION = 0x10000000,
  TF_PREGAPINFILE = 0x20000000,
  TF_OTF = 0x40000000,
  TF_DEFER = 0x80000000,
};

inline constexpr DWORD kUnknownLength = 0xFFFFFFFFu;
inline constexpr DWORD kStandardPregap = 150;

// --- Option nodes of a track record ---

enum : DWORD { TOK_NAME = 2, TOK_WRITE_SETTINGS = 3, TOK_WRITE_POSITION = 4 };

struct ZEB_TRACKOPTION_WRITE {
  DWORD dwSettings;             // TOS_ bits
  DWORD dwMask;                 // the bits this node may set
  DWORD dwSpeed;                // TOS_SPEED
  DWORD dwCopies;               // TOS_COPIES
  char* pszUpcEan;              // TOS_UPCEAN
};

struct ZEB_TRACKOPTION_POSITION {
  DWORD dwPosition;
  DWORD dwLeadOut;              // lead-out block of the recorded disc continued; 0 for a new disc
};

struct ZEB_TRACKOPTION {
  ZEB_TRACKOPTION* pNext;
  DWORD dwKind;                 // TOK_ values
  union {
    char szName[8];             // TOK_NAME: NUL-terminated text that runs on past the node's fixed part
    ZEB_TRACKOPTION_WRITE write;
    ZEB_TRACKOPTION_POSITION position;
  };
};

// The name text of a TOK_NAME node (the owner allocates the node with room for it).
inline const char* GetTrackOptionName(const ZEB_TRACKOPTION* option) {
  return reinterpret_cast<const char*>(option) + offsetof(ZEB_TRACKOPTION, szName);
}

// Write settings bits of a TOK_WRITE_SETTINGS node.
enum : DWORD {
  TOS_DAO_ON = 0x001,
  TOS_DAO_OFF = 0x002,
  TOS_FINALIZE_1 = 0x004,
  TOS_FINALIZE_0 = 0x008,
  TOS_FINALIZE_2 = 0x010,
  TOS_FULL_IMAGE = 0x020,
  TOS_KEEP_RAW = 0x040,
  TOS_TEST_WRITE = 0x080,
  TOS_TEST_ONLY = 0x100,
  TOS_SPEED = 0x200,
  TOS_COPIES = 0x400,
  TOS_UPCEAN = 0x800,
};

// --- Host information (pointer-free: exact offsets) ---

struct ZEB_HOSTINFO {
  DWORD dwSize;                 // 16
  DWORD dwFeatures;             // every feature present
  WORD wVersion[4];             // 5, 0, 4, 850
};
static_assert(offsetof(ZEB_HOSTINFO, dwSize) == 0);
static_assert(offsetof(ZEB_HOSTINFO, dwFeatures) == 4);
static_assert(offsetof(ZEB_HOSTINFO, wVersion) == 8);
static_assert(sizeof(ZEB_HOSTINFO) == 16);

// The program's one host information record.
const ZEB_HOSTINFO* GetHostInfo();

// --- Helpers ---

// "CD-DA", "CD-ROM", "CD-ROM/XA", "CD-XA", "CD-i"; empty for any other mode.
const char* GetTrackModeName(UINT trackMode);
// Localised text of a data mode, or "unknown".
CString GetDataModeName(UINT dataMode);
// Mode class: 0 CD-DA (and every unknown mode), 1 CD-ROM, 2 CD-ROM/XA, CD-XA and CD-i.
int GetCdMode(UINT trackMode);
// Bytes per block of a data mode in a source file; 0 for a mode outside 0..9.
DWORD GetDataModeBlockSize(UINT dataMode);

// Prepares a track record as the host hands it out: zeroed, size field set.
void InitTrackRecord(ZEB_TRACKINFO* record);
