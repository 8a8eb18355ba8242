// The host side of the formatter's file-access table: the image data file (the formatter's own sectors),
// the image index file ("scSC": the track as runs of image data, source files, node data and run-out) and
// the source reading. State is global: one image at a time, on the thread that writes the volume.
#pragma once

#include <cstddef>

#include "SourcePlace.h"
#include "lumvol.h"
#include "wintypes.h"

// Progress callback of the running build (FSysProgressProc of CCDJobFSys.h); null when none.
typedef int (*FSysProgressProc)(int percent, const char* text, int percent2, int reserved);
void SetBuildProgress(FSysProgressProc progress);
FSysProgressProc GetBuildProgress();

// The table installed with IsoFmtSetFileAccess (also handed to plug-ins).
IsoCallbacks* GetIsoHostCallbacks();

extern "C" {
int IsoWriteSector(const void* sector, DWORD block, DWORD v);
int IsoWriteData(void* buffer, DWORD firstBlock, DWORD bytes, DWORD v, DWORD vLast);
int IsoOpenSource(FileTreeEntry* node);
int IsoCloseSource();
DWORD IsoReadSource(char* buffer, DWORD bytes);
int IsoAddImageBlocks(DWORD firstBlock, DWORD reserved, DWORD blocks);
// a: block offset of this piece within the node's data; b: its bytes.
int IsoWriteIndexEntry(FileTreeEntry* node, DWORD a, DWORD b);
int IsoOpenIndex(DWORD value);
int IsoCloseIndex();
int IsoProgress(short percent);
int IsoCreateImage(const char* imagePath, const char* indexPath);
int IsoFinishImage();
int IsoAppendIndexRecord(const WORD* record);
}

// Writes all bytes; a short write asks "Write failure. Disc may be full." (Retry/Cancel). Cancel makes the
// image path the failed-file name, closes the descriptor (and forgets it when it is the image's or the
// index's) and returns 0.
BOOL IsoWriteFile(int fd, const void* buffer, size_t bytes, size_t* written);

// The file that failed to be created or written ("" when none).
const char* GetImageErrorFile();

// Node ids stored in index records of types 4 and 5, resolved through a table of the running program.
DWORD RegisterIndexNode(FileTreeEntry* node);
FileTreeEntry* ResolveIndexNode(DWORD id);  // null for an unknown id
void ResetIndexNodes();
// The file a source record's path led to when its entry was added (and its size then), for the records of
// the indexes made since the node ids were last reset; false when not known (an index of an earlier run).
bool IndexSourceIdentity(const CString& path, SourceIdentity& added);
// Keeps the node ids across images (a spanned set) until called with FALSE, which forgets them.
void KeepIndexNodes(BOOL keep);

// Run-out blocks after a volume of that many blocks (end block - session start): 150, or 300 below 150.
inline DWORD RunOutBlocks(DWORD volumeBlocks) { return volumeBlocks >= 150 ? 150 : 300; }
