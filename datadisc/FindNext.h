// The file-system editor's Find Next: the next file or folder whose name (in the file system the editor
// shows) matches a pattern "[FOLDER\]NAME" with wildcards in the name part. One search position for the
// whole program; it goes on from the last hit on every further call.
#pragma once

#include <functional>

#include "FsEntry.h"
#include "wintypes.h"

class FindNext {
 public:
  // Flags bit 0: Joliet names, else ISO 9660 names. *current null stands for the root folder. 1 and
  // *current the entry found, or 0 when there is no further match.
  BOOL Find(const CString& pattern, CFsEntry** current, UINT flags);
  // 1 when the entry's chain of parents ends in the folder pattern's components (ignoring case); an empty
  // pattern always matches.
  BOOL PathMatches(const CFsEntry* entry, const CString& folderPattern) const;
  // Forgets the search (the Find command).
  void Reset();
  CFsEntry* GetLastFound() const { return lastFound_; }
  // The folder the running walk started from (null before a search).
  CFsDirEntry* GetStartFolder() const { return startFolder_; }

  // The data disc's root folder (installed by the data-disc job).
  static void SetRootProvider(std::function<CFsDirEntry*()> provider);

 private:
  CFsEntry* lastFound_ = nullptr;
  UINT names_ = 0;
  CFsDirEntry* startFolder_ = nullptr;
  int position_ = 0;
};

// The one search of the program and the pattern the Find dialog set.
FindNext& GetFindNext();
CString& FindNextPattern();
