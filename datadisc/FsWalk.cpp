/*
 * Walks a folder tree depth first, one step per call, reporting a folder before its files and its
 * files before its subfolders. The place lives in one global record, so starting a second walk
 * drops the first. Between steps only the current folder is kept, and the way on is found again
 * from its subfolder, sibling and parent links.
 */
#include "FsWalk.h"

namespace {
struct WalkState {
  CFsDirEntry* start = nullptr;
  CFsDirEntry* current = nullptr;
  bool filesStarted = false;
  bool done = true;
  bool invalidated = false;
} g_walk;

bool FolderWalked(const CFsDirEntry* d, UINT flags) {
  return (flags & FSW_EXTERNAL) || !d->TestFlags(FSE_EXTERNAL);
}

bool FileWalked(const CFsFileEntry* f, UINT flags) {
  if (!(flags & FSW_EXTERNAL) && f->TestFlags(FSE_EXTERNAL | FSE_SPECIAL)) return false;
  if (!(flags & (FSW_EXTERNAL | FSW_PREVSESSION)) && f->TestFlags(FSE_PREVSESSION)) return false;
  return true;
}

CFsDirEntry* NextSibling(CFsDirEntry* d, UINT flags) {
  for (d = d->GetNextSibling(); d && !FolderWalked(d, flags);) d = d->GetNextSibling();
  return d;
}

void Enter(CFsDirEntry* d, UINT flags, BOOL joliet) {
  g_walk.current = d;
  g_walk.filesStarted = false;
  if (flags & FSW_SORTED) d->SortChildren(joliet);
}
}  // namespace

BOOL FsIterateFiles(CFsDirEntry** folder, CFsEntry** file, UINT flags, BOOL next, BOOL joliet) {
  if (!folder) return 0;
  if (!next) {
    if (!*folder) return 0;
    g_walk.start = *folder;
    g_walk.done = false;
    g_walk.invalidated = false;
    Enter(*folder, flags, joliet);
    return 1;
  }
  if (g_walk.done || !g_walk.current) return 0;
  CFsDirEntry* d = g_walk.current;
  const BOOL filtered = (flags & FSW_FILTERED) != 0;
  CFsFileEntry* f = nullptr;
  // The walk keeps no file position of its own; the folder has to remember it between calls.
  BOOL got = g_walk.filesStarted ? d->GetNextFile(f, filtered) : d->GetFirstFile(f, filtered);
  g_walk.filesStarted = true;
  while (got && !FileWalked(f, flags)) got = d->GetNextFile(f, filtered);
  if (got) {
    *folder = d;
    if (file) *file = f;
    return 1;
  }
  // The next folder: the first subfolder, else a sibling of this folder or of a parent below the start.
  CFsDirEntry* n = d->GetFirstSubdir();
  while (n && !FolderWalked(n, flags)) n = n->GetNextSibling();
  // Climbing stops at the start folder before its siblings are tried, so the walk never leaves
  // that subtree.
  for (CFsDirEntry* x = d; !n && x && x != g_walk.start; x = x->GetParent()) n = NextSibling(x, flags);
  if (!n) {
    g_walk.done = true;
    return 0;
  }
  Enter(n, flags, joliet);
  *folder = n;
  if (file) *file = nullptr;
  return 1;
}

void FsWalkForgetFolder(const CFsDirEntry* folder) {
  if (!folder || (folder != g_walk.start && folder != g_walk.current)) return;
  // The reset sets done, so the next step returns 0 without touching the deleted folder; the mark
  // must be set afterwards, as the reset clears it.
  g_walk = WalkState{};
  g_walk.invalidated = true;
}

BOOL FsWalkInvalidated() { return g_walk.invalidated; }
