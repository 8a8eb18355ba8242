// The reader's module state: the mounted volumes and the catalog cursor.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "hfsvol.h"

namespace hfsvol {

inline constexpr DWORD kNodeSize = 512;
inline constexpr int kImageTarget = 8;  // target value of an image-file volume

struct Extent {
  WORD start = 0;
  WORD count = 0;
};

struct Volume {
  short refNum = 0;
  int target = kImageTarget;
  BYTE hostAdapter = 0;
  std::FILE* file = nullptr;
  DWORD deviceBlockSize = 512;
  DWORD start = 0;         // 512-byte blocks
  DWORD length = 0;        // partition length, 512-byte blocks (0: unknown)
  DWORD allocBlockSize = 0;
  WORD firstAllocBlock = 0;
  WORD allocBlocks = 0;
  Extent catalog[3];
  Extent extents[3];
  DWORD catalogSize = 0;   // drCTFlSize
  DWORD extentsSize = 0;   // drXTFlSize
  std::vector<Extent> catalogMore;  // catalog extents past the third (from the extents tree)
  std::vector<Extent> extentsMore;
  bool catalogMoreRead = false;
};

struct Cursor {
  short refNum = 0;
  DWORD dirId = 0;
  DWORD root = 0;
  int counted = 0;
  DWORD node = 0;      // leaf held in nodeBuffer
  int record = -1;     // record index of the last entry returned
  DWORD leavesVisited = 0;  // leaves walked since the descent, bounded by the catalog's node count
  DWORD lastParent = 0;     // parent id of the last key walked: keys never go back
  bool valid = false;
};

std::vector<std::unique_ptr<Volume>>& Volumes();
Volume* FindVolume(short refNum);
Cursor& CatalogCursor();
void ResetCursor();

inline WORD Get16(const BYTE* p) { return WORD(p[0] << 8 | p[1]); }
inline DWORD Get32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }
inline void Put16(BYTE* p, DWORD v) { p[0] = BYTE(v >> 8); p[1] = BYTE(v); }
inline void Put32(BYTE* p, DWORD v) { p[0] = BYTE(v >> 24); p[1] = BYTE(v >> 16); p[2] = BYTE(v >> 8); p[3] = BYTE(v); }

// Device I/O (DeviceIo.cpp): 512-byte blocks of a SCSI disk or CD.
int DeviceBlockSize(BYTE hostAdapter, BYTE target, DWORD* blockSize);
int DeviceRead(BYTE hostAdapter, BYTE target, DWORD blockSize, DWORD block, DWORD count, BYTE* out);
// Image I/O: bytes at an absolute position.
int FileRead(std::FILE* f, ULONGLONG pos, BYTE* out, DWORD count);

// The parsed master directory block into a volume record; false when the signature is not 'BD'.
bool ParseMdb(const BYTE* mdb, Volume& v);
// A B-tree node, checked: descriptor, record count and record offsets within the node.
struct Node {
  BYTE bytes[kNodeSize];
  int type = 0;
  int records = 0;
  DWORD fLink = 0;
  // Record i: [offset, end) inside bytes.
  bool Record(int i, const BYTE** p, size_t* len) const;
};
// Reads node n of the catalog (area 0) or extents file (area 3) and checks it.
int ReadNode(Volume& v, int area, DWORD n, Node& node);
// A record's key length and its data (after the key, at the next even offset).
bool SplitRecord(const BYTE* rec, size_t len, const BYTE** data, size_t* dataLen);
// The extents of a fork past its first record, from the extents overflow tree (fork 0 data, 0xFF resource).
int OverflowExtents(Volume& v, BYTE forkType, DWORD fileId, WORD firstBlockAfter, std::vector<Extent>& out);
// Maps a byte offset of a fork onto area 2 (allocation blocks); false past the fork's extents.
bool MapForkOffset(const Volume& v, const Extent* first3, const std::vector<Extent>& more, ULONGLONG offset,
                   ULONGLONG* allocOffset, ULONGLONG* runLeft);
int ReadAlloc(Volume& v, ULONGLONG offset, BYTE* out, DWORD count);

}  // namespace hfsvol
