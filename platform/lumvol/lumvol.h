// lumvol: the ISO 9660 / Joliet / El Torito / UDF bridge formatter of data discs.
//
// The program links FileTreeEntry nodes into the formatter's two trees, lays the volume out and has it
// written through a table of file-access callbacks (IsoCallbacks). One volume at a time; every call runs on
// the caller's thread. Block numbers on the disc and in every callback are absolute (session start
// included).
#pragma once

#include <cstddef>
#include <cstdint>

#include "wintypes.h"

// Node flag bits (FileTreeEntry::flags).
enum : DWORD {
  FTE_HIDDEN = 0x001,      // ISO 9660 existence bit
  FTE_DIRECTORY = 0x002,   // a folder
  FTE_FIXED = 0x008,       // start and length given by the creator; system-use fields apply
  FTE_JOLIET = 0x010,      // Joliet tree node, name in UTF-16
  FTE_TWIN = 0x020,        // Joliet node sharing the data of the ISO 9660 node in `twin`
  FTE_SLOWSOURCE = 0x040,  // copy the data into the image instead of indexing it
  FTE_OFFDISC = 0x100,     // spanning: not on the disc being built (left out of this volume)
};

// One node of the ISO 9660 or the Joliet tree. The program keeps two per entry of a data disc, so the
// fields are ordered to leave no padding.
struct FileTreeEntry {
  FileTreeEntry* next;      // placement list
  FileTreeEntry* previous;  // placement list
  FileTreeEntry* parent;    // the formatter's while linked
  FileTreeEntry* twin;      // FTE_TWIN: the ISO 9660 node whose data this node shares
  const void* name;         // ISO: code page 850 bytes, zero-ended; FTE_JOLIET: UTF-16 (char16_t), zero-ended
  const BYTE* systemUse;    // FTE_FIXED: system-use bytes after the name in the directory record
  union {
    uintptr_t systemUseLength;  // FTE_FIXED: length of systemUse (Rock Ridge entries beyond what the record
                                // holds go on in the continuation area)
    const BYTE* xaRecord;       // others: 7-byte CD-XA record (4 zero bytes, u16 attributes, file number)
  };
  const BYTE* typeCreator;  // non-fixed nodes: 14-byte type/creator record, or null
  void* dataOwner;          // the program's
  void* owner;              // the program's
  void* plugInData;         // the program's (plug-in link)
  DWORD flags;              // FTE_ bits
  DWORD start;              // first block of the data (absolute)
  DWORD lengthLow;          // data length, low 32 bits
  DWORD lengthHigh;         // data length, high 32 bits
  WORD version;             // ";n" after ISO 9660 file names; 0 = none
  BYTE date[7];  // years since 1900, month, day, hour, minute, second, GMT offset (15-minute units)
  BYTE linkFolder;     // the formatter's while linked: linked as a folder (bit 0), marks while laid out
  BYTE linkSerial[6];  // the formatter's while linked: the order of its link (48 bits, low byte first)
};

// Length of a node's data (64 bits).
inline ULONGLONG FteLength(const FileTreeEntry* n) {
  return (ULONGLONG(n->lengthHigh) << 32) | n->lengthLow;
}
inline void FteSetLength(FileTreeEntry* n, ULONGLONG len) {
  n->lengthLow = DWORD(len);
  n->lengthHigh = DWORD(len >> 32);
}

// VOLREC::flags bits.
enum : DWORD {
  VRF_XA = 0x01,       // CD-XA volume: "CD-XA001" mark and XA system use in every directory record
  VRF_MODE2 = 0x08,    // data written as mode-2 form-1 sectors: WriteSector/WriteData get the XA `v` values
};

// The volume record. Texts are zero-ended; ISO texts in code page 850, Joliet texts in UTF-16.
struct VOLREC {
  FileTreeEntry* isoRoot;
  FileTreeEntry* jolietRoot;
  FileTreeEntry* firstPlaced;  // placement list (the order of data on the disc)
  FileTreeEntry* lastPlaced;
  FileTreeEntry* bootNode;  // null without a boot image
  BYTE reserved14[30];
  WORD blockSize;     // 2048
  DWORD fastSize;     // bytes; files up to this size are copied into the image (0 = off)
  DWORD endBlock;     // first block after the volume (absolute)
  DWORD sessionStart; // first block of the session (absolute)
  DWORD reserved40;
  DWORD flags;        // VRF_ bits
  BYTE reserved48;
  BYTE reserved49;
  BYTE checkLevel;    // nonzero: nesting deeper than 8 levels is a violation (10003)
  BYTE checkNames;    // nonzero: names that break the ISO 9660 d-character rules are violations (10002)
  LONG fastWindow;    // 0x7FFFFFFF unlimited
  LONG fastMaxFile;   // bytes; with a limited fast window, files up to this size are copied
  signed char gmtOffset;  // 15-minute units
  BYTE reserved55[39];
  char systemId[33];
  char volumeId[33];
  char volumeSetId[129];
  char publisherId[129];
  char applicationId[129];
  char copyrightFile[38];
  char abstractFile[38];
  char bibliographyFile[38];
  char16_t jSystemId[17];
  char16_t jVolumeId[17];
  char16_t jVolumeSetId[65];
  char16_t jPublisherId[65];
  char16_t jApplicationId[65];
  char16_t jCopyrightFile[19];
  char16_t jAbstractFile[19];
  char16_t jBibliographyFile[19];
  // Dates: year - 1900, month, day, hour, minute, second, hundredths, GMT offset (15-minute units).
  BYTE creationDate[8];
  BYTE modificationDate[8];
  BYTE expirationDate[8];  // all zero: not specified
  BYTE effectiveDate[8];   // all zero: not specified
};

// One violation found by the last layout. The list returned by IsoFmtGetVolume starts with a head record of
// code 0 (no text) that stays at the same address from IsoFmtInit to IsoFmtReset; `next` of the head is the
// first violation of the last layout, null when there was none.
struct VIOLATION {
  VIOLATION* next;
  DWORD code;
  DWORD reserved[2];
  FileTreeEntry* node;  // offending node (null when the volume as a whole is meant)
};

// Violation codes.
enum : DWORD {
  ISOV_NOT_UNIQUE = 10001,    // name not unique in its folder
  ISOV_NAME = 10002,          // name does not conform (name check on)
  ISOV_DEPTH = 10003,         // nested deeper than 8 levels (check level on)
  ISOV_GAP = 10004,           // gap not possible (fixed extent collides with the volume's own structures)
  ISOV_RECORD_SIZE = 10005,   // directory record longer than 255 bytes
  ISOV_ALLOCATION = 10006,    // allocation error (too many blocks, too many folders)
  ISOV_FREE_SPACE = 10007,    // larger than the free space
};

// Results of IsoFmtWriteVolume.
enum : int {
  ISOW_OK = 0,
  ISOW_CANCELLED = 1,       // Progress answered 0, or a write callback failed (no text)
  ISOW_INTERNAL = 2,
  ISOW_BLOCK_MISMATCH = 3,  // written blocks disagree with the layout
  ISOW_READ_ERROR = 7,      // ReadSource delivered less than the layout holds
  ISOW_OPEN_ERROR = 8,      // OpenSource failed
};

// The file-access table. In index mode the formatter writes its own blocks with WriteSector/WriteData, counts
// them with AddImageBlocks and names file data with WriteIndexEntry; in raw mode (IsoFmtWriteVolume(1)) it
// writes every block, file data included (read through OpenSource/ReadSource/CloseSource), with the
// CD-XA `v` value: bits 0-7 file number, 8-15 channel, 16-23 submode (0x80 = last block of a file),
// 24-31 coding.
struct IsoCallbacks {
  int (*WriteSector)(const void* sector, DWORD block, DWORD v);
  // `buffer` has room up to the next multiple of 2048 bytes.
  int (*WriteData)(void* buffer, DWORD firstBlock, DWORD bytes, DWORD v, DWORD vLast);
  int (*OpenSource)(FileTreeEntry* node);
  int (*CloseSource)();
  DWORD (*ReadSource)(char* buffer, DWORD bytes);
  int (*AddImageBlocks)(DWORD firstBlock, DWORD reserved, DWORD blocks);
  // a: block offset of this piece within the node's data; b: bytes of this piece. A node below 4 GiB comes
  // as one piece (0, length); larger nodes as pieces of at most 0xFFFFF800 bytes.
  int (*WriteIndexEntry)(FileTreeEntry* node, DWORD a, DWORD b);
  int (*OpenIndex)(DWORD value);
  int (*CloseIndex)();
  int (*Progress)(short percent);  // 0 = cancel
  int (*CreateImage)(const char* imagePath, const char* indexPath);
  int (*FinishImage)();
  // {u16 length, u16 type, u32 start, u32 bytes, u32 offset}; the formatter appends type 2 (zero run).
  int (*AppendIndexRecord)(const WORD* record);
};

// The boot entry handed to IsoFmtAddBootImage.
struct BOOTENTRY {
  WORD sectorCount;   // 512-byte virtual sectors the BIOS loads
  WORD loadSegment;   // 0 = 0x7C0
  BYTE emulation;     // 0 none, 1 1.2 MB, 2 1.44 MB, 3 2.88 MB floppy, 4 hard disk
  BYTE systemType;    // partition type byte
  BYTE zero;
  BYTE reserved[28];
  BYTE platform;      // list index: 0 x86, 1 Macintosh, 2 PowerPC
};
static_assert(offsetof(BOOTENTRY, platform) == 35);

extern "C" {
int IsoFmtInit(WORD blockSize, int reserved);                      // new empty volume; 0 ok
void IsoFmtReset();                                                // drops the volume and the trees
int IsoFmtGetVolume(VOLREC** volume, VIOLATION** violations);      // null volume when none; 0 ok
void IsoFmtSetFileAccess(const IsoCallbacks* callbacks);           // copied; used by every later write
int IsoFmtGetResult();                                             // nonzero: last layout/write succeeded
void IsoFmtSetSessionStart(DWORD firstBlock);                      // 0 = single session
void IsoFmtSetOption(WORD option, DWORD value);                    // options 23, 24, 27, 28: kept, no effect
void IsoFmtSetVolumeLabel(const char* label, int alsoJoliet);      // up to 16 characters
void IsoFmtClearResult();                                          // result back to success (before a tree is built)
void IsoFmtEnableJoliet(BYTE on);
void IsoFmtSetFastWindow(int speedFactor);                         // 0 none
void IsoFmtEnableUdf(BOOL on);
// Rock Ridge in the ISO 9660 tree (a source of null: none). The root's "." record carries the SUSP and
// Rock Ridge marks (SP, ER) and every ISO 9660 node that is not fixed gets the system use the source
// writes for it (at most room bytes into out; the answer is the count); the root is the formatter's own
// node (no owner). Fixed nodes and the boot image keep their own. The source is asked at the layout and
// again at the write and must answer the same. Entries a record cannot hold go on in a continuation area
// (CE) after the directories; a folder's "." record carries no name (NM).
typedef size_t (*RockRidgeSource)(const FileTreeEntry* node, BYTE* out, size_t room);
void IsoFmtSetRockRidge(RockRidgeSource source);
// The extents of fixed file nodes that a disc holds in several (a previous session's large file): pairs of
// first block and bytes, their number in *count; null for a node whose data is one run from its start. The
// pairs are the program's and stay as they are while the volume is laid out and written.
typedef const DWORD* (*ExtentSource)(const FileTreeEntry* node, DWORD* count);
void IsoFmtSetExtentSource(ExtentSource source);
// The system use of the "." record of fixed folder nodes of the ISO 9660 tree (a previous session's folder
// keeps what its own "." record carried there; its subfolders' ".." records carry the same), its length in
// *length; null for none. The bytes are the program's and stay as they are while the volume is laid out and
// written. In the ISO 9660 tree a fixed folder's Rock Ridge links (PX, in its record, its "." record and
// its subfolders' ".." records) are counted again for the tree written: 2 and one for each folder in it.
typedef const BYTE* (*SelfSystemUseSource)(const FileTreeEntry* node, size_t* length);
void IsoFmtSetSelfSystemUseSource(SelfSystemUseSource source);
int IsoFmtLayout();                                                // 0 ok; sets starts, end block, violations
// Of the last layout not yet written (0 once a write took it): the earlier sessions' files whose Rock Ridge
// entries go on in a continuation area (their entries are written whole, as the disc's first writer did). That
// area lies after the file's data, where readers that read a session front to back (libarchive) refuse it.
DWORD IsoFmtFixedFilesContinued();
WORD IsoFmtLinkFile(FileTreeEntry* parent, FileTreeEntry* node);  // parent null = root; 0 ok
WORD IsoFmtLinkDir(FileTreeEntry* parent, FileTreeEntry* node);
void IsoFmtUnlinkNode(FileTreeEntry* node);
void IsoFmtUpdateNode(FileTreeEntry* node);
// The index-th node linked into a folder (null = the ISO 9660 root), in link order; null past the last one,
// for a node that is not a linked folder, or without a volume.
FileTreeEntry* IsoFmtGetChild(FileTreeEntry* folder, DWORD index);
// Lays the volume out again and writes it: index mode (0) calls OpenIndex first and CloseIndex last (also
// after a failure); raw mode (1) makes no index calls. Refused (ISOW_INTERNAL) while a violation makes the
// image unwritable (10001, 10004, 10005, 10006).
int IsoFmtWriteVolume(int rawMode);                                // 0 ok, else an ISOW_ code
void IsoFmtSetBootCatalog(BYTE platform, const char* idString);
// The boot node (VOLREC::bootNode) is the formatter's; its data comes first in the data area and it appears
// as "BOOTIMG.BIN" (or "BOOTIMGn.BIN" when taken) in the root of both trees, so that readers can size it.
// It is in no placement list. The catalogue has no name.
int IsoFmtAddBootImage(DWORD imageBytes, DWORD reserved1, DWORD reserved2, const BOOTENTRY* entry,
                       int reserved3);  // 0 ok
void IsoFmtRemoveBootImage(FileTreeEntry* bootNode);
}

// Link results.
enum : WORD {
  ISOL_OK = 0,
  ISOL_NO_VOLUME = 1,
  ISOL_BAD_PARENT = 2,   // parent not linked, not a folder, or of the other tree
  ISOL_ALREADY = 3,      // node already linked
};
