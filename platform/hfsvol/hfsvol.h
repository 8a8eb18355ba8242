// Apple HFS volume reader: HFS volumes in Apple partition maps on SCSI disks and CDs (through the plain SCSI
// transport) and in image files. Mounted volumes are addressed by reference numbers; results are Mac-style
// codes (HfsResult). Every on-disk length, offset, link and node number is bounded, and B-tree walks stop on
// loops. Not reentrant: callers use it from one thread at a time.
#pragma once

#include <cstdio>

#include "wintypes.h"

enum HfsResult : int {
  HFS_OK = 0,
  HFS_NO_VOLUME = -53,        // no mounted volume with this reference number
  HFS_NO_PARTITION_MAP = -57, // block 0 is not 'ER', or a map entry is not 'PM'
  HFS_NOT_FOUND = -43,        // no such catalog entry, or the catalog ends
  HFS_WRITE_PROTECTED = -44,  // writing to a volume that is not an image-file volume
  HFS_DEVICE_NOT_HFS = -2,    // device volume: the master directory block is not 'BD'
  HFS_NOT_HFS = 2,            // image volume or named partition: the master directory block is not 'BD'
  HFS_BAD_HEADER_NODE = 3,    // the catalog's header node is not a header node
  HFS_BAD_ARGUMENT = 4711,    // partition index below 1 without a count, or a SCSI target above 7
  HFS_BAD_AREA = 1,           // unknown volume area
  HFS_NO_MEMORY = -1,         // out of memory, or the device block size cannot be found
  HFS_CATALOG_SPLIT = -4,     // copy: the catalog's size does not match its first extent
  HFS_NO_COPY_BUFFER = -30,   // copy: no memory for the copy buffer
  HFS_SHORT_FORK = 4,         // copy: fewer bytes found than a fork's physical length
  HFS_CANCELLED = 5,          // copy: stopped through the progress callback
  HFS_READ_PAST_END = -32,    // image file: read past its end
  HFS_STREAM_ERROR = 32,      // image file: the stream reports an error
  HFS_DAMAGED = 6,            // on-disk structure out of bounds: bad node, record, link, extent or loop
  HFS_TOO_LARGE = 7,          // a copy would need more than 65535 allocation blocks
};

enum HfsArea : int { HFS_AREA_CATALOG = 0, HFS_AREA_VOLUME = 1, HFS_AREA_ALLOC = 2, HFS_AREA_EXTENTS = 3 };

inline constexpr DWORD kHfsRootFolderId = 2;
inline constexpr BYTE kHfsAttrFolder = 0x10;
inline constexpr BYTE kHfsAttrLocked = 0x01;

// One HFS partition of a disk's Apple partition map.
struct HFS_PARTITION_INFO {
  short number = 0;       // count of HFS partitions up to this one, from 1
  char volumeName[32] = {};  // the volume's name (Mac Roman, at most 27 characters, zero-terminated)
  DWORD startBlock = 0;   // pmPyPartStart, 512-byte blocks
  DWORD blockCount = 0;   // pmPartBlkCnt
};

// Where an HFS volume was found: what the source browser's HFS items hand to a drop (drag kind 6: one per
// volume; kind 7: entry 0, then the HFS_CATINFO of each entry) and what the data-disc job attaches.
struct HFS_VOLUME_SOURCE {
  HFS_PARTITION_INFO partition;
  int hostAdapter = 0;
  int target = 0;
  int lun = 0;
  int partitionIndex = 0;  // from 1 (an image file without a partition map: 1, the whole file)
  short refNum = 0;        // the browser's mount of the volume (0: not mounted)
  CString imagePath;       // a volume of a disk image file: the file (empty for a disk partition)
};

// The catalog parameter block of Q9volGetCatInfo. In: vRefNum, dirId (the folder listed), index (n > 0: the
// n-th entry; 0: the entry named by name). Out: the entry's fields, big-endian values converted.
struct HFS_CATINFO {
  int result = 0;
  BYTE* name = nullptr;  // optional 32-byte Pascal-string buffer
  short vRefNum = 0;
  short fRefNum = 0;
  BYTE version = 0;
  BYTE filler = 0;
  short index = 0;
  BYTE attributes = 0;  // kHfsAttrFolder for a folder; kHfsAttrLocked for a locked file
  BYTE access = 0;
  // Files: Finder information. Folders: user information (16 bytes as stored) in finderInfo.
  DWORD fileType = 0;
  DWORD fileCreator = 0;
  WORD finderFlags = 0;
  DWORD finderLocation = 0;
  WORD finderFolder = 0;
  BYTE folderUserInfo[16] = {};  // folders: user information as stored
  DWORD dirId = 0;               // in: folder to list; out: file number or folder id
  WORD valence = 0;              // folders: number of entries
  WORD dataStartBlock = 0;
  DWORD dataLogicalLength = 0;
  DWORD dataPhysicalLength = 0;
  WORD rsrcStartBlock = 0;
  DWORD rsrcLogicalLength = 0;
  DWORD rsrcPhysicalLength = 0;
  DWORD createDate = 0;
  DWORD modifyDate = 0;
  DWORD backupDate = 0;
  BYTE extFinderInfo[16] = {};  // extended Finder information (folders: folder Finder information)
  DWORD parentId = 0;
  DWORD clumpSize = 0;
  BYTE fileFlags = 0;  // the file record's flags byte as stored
};

// Volumes.
int Q9volInit();
int Q9volMountDevice(BYTE hostAdapter, BYTE target, int partitionIndex, const HFS_PARTITION_INFO* partition,
                     short* refNum);
int Q9volMountFile(std::FILE* file, DWORD startBlock, short* refNum);
int Q9volUnmount(short refNum);
int Q9volGetAllocInfo(short refNum, DWORD* allocBlockSize, DWORD* firstAllocBlock);
// index <= 0: lists up to *count HFS partitions into records and stores the number found; index > 0: fills
// records[0] with the index-th HFS partition (count may be null).
int Q9volGetPartitions(BYTE hostAdapter, BYTE target, int index, int* count, HFS_PARTITION_INFO* records);
// The same for a disk or disc image file with 512-byte blocks.
int Q9volGetFilePartitions(std::FILE* file, int index, int* count, HFS_PARTITION_INFO* records);
// The HFS volumes of a disk image file: those of its partition map, or, without one, the whole file as volume 1
// when it is a bare HFS volume (start 0). HFS_NO_PARTITION_MAP when it is neither.
int Q9volGetImageVolumes(std::FILE* file, int index, int* count, HFS_PARTITION_INFO* records);

// Areas and I/O. Areas 0 (catalog) and 3 (extents) are mapped through the file's extents, the extents
// overflow tree included.
int Q9volRead(short refNum, int area, DWORD* byteCount, ULONGLONG offset, void* buffer);
int Q9volWrite(short refNum, int area, DWORD* byteCount, ULONGLONG offset, const void* data);

// Catalog.
int Q9volGetCatInfo(HFS_CATINFO* info);
// Calls visit(key, data, dataLength, &changed) for every leaf record of the catalog in order; a record whose
// callback sets changed is written back (image volumes). A non-zero callback result ends the walk with it.
using HfsLeafVisitor = int (*)(BYTE* key, BYTE* data, size_t dataLength, void* context, BOOL* changed);
int Q9volWalkCatalogLeaves(short refNum, HfsLeafVisitor visit, void* context);

// Hybrid support.
void Q9volBuildPartitionMap(DWORD volumeBlocks, DWORD volumeStart, const BYTE* pascalName, BYTE out[2048]);
int Q9volGetImageSize(short refNum, ULONGLONG* size, BOOL cd, DWORD* allocBlockSize);
// progress(percent) answering TRUE stops the copy (HFS_CANCELLED); may be null.
int Q9volCopyToFile(short refNum, ULONGLONG* size, DWORD allocBlockSize, std::FILE* out,
                    BOOL (*progress)(int percent) = nullptr);

// Helpers.
// Real HFS order: case folded, accented letters distinct (next to their base letter).
short CompareHfsNames(const BYTE* pascal1, const BYTE* pascal2);
void PStrToCStr(const BYTE* pascal, char* out);      // out holds at least 256 bytes
void CStrToPStr(BYTE* out, const char* text);        // at most 31 characters are taken
void MacRomanToAnsi(CString& text);                  // Mac Roman bytes to UTF-8, in place
// The Mac Roman bytes of UTF-8 text; false (out unchanged) when the text is not well-formed UTF-8 or holds a
// character Mac Roman lacks.
bool Utf8ToMacRoman(const CString& utf8, CString& out);
void MacDateText(DWORD macDate, CString& out);       // "YYYY-MM-DD hh:mm" (before 1970: 1970-01-01)
void HfsAttrText(CString& out, WORD finderFlags, BYTE fileFlags);
