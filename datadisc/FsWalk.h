// The depth-first walk over a data disc's tree, one walk at a time (its place is kept between calls).
#pragma once

#include "FsEntry.h"
#include "wintypes.h"

// Walk flags.
enum : UINT {
  FSW_EXTERNAL = 1,     // also entries with FSE_EXTERNAL or FSE_SPECIAL (and previous-session files)
  FSW_FILTERED = 2,     // only files that pass their folder's filters
  FSW_PREVSESSION = 4,  // also previous-session files
  FSW_SORTED = 8,       // sort each folder's children when it is entered
};

// next 0 starts a walk at *folder and returns 1 with *file unchanged. Each later call gives the next file
// of the current folder, or, when its files are exhausted, the next folder (first subfolder, else the next
// sibling, climbing the parents but never above the start folder) with *file null. 0 at the end. joliet
// is the view the folders are sorted for (FSW_SORTED).
BOOL FsIterateFiles(CFsDirEntry** folder, CFsEntry** file, UINT flags, BOOL next, BOOL joliet = FALSE);

// A folder is being deleted: a walk that started in it or stands in it ends (FsWalkInvalidated then holds
// until the next walk starts).
void FsWalkForgetFolder(const CFsDirEntry* folder);
BOOL FsWalkInvalidated();
