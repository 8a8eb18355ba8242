// The name the Conflict dialog proposes for a name that breaks the rules or clashes: it passes the same
// check the adding code makes (ISO 9660 at the current level, or Joliet) and, given the folder, no other
// file or folder there holds it, so taking it never asks again.
#pragma once

#include "wintypes.h"

class CFsDirEntry;
class CFsEntry;

// A name that passes the tree's check, made from the name.
CString ConformingName(const CString& name, BOOL joliet, BOOL isFolder);

// ConformingName, then, while an entry of the folder other than except holds it, a counter written at the
// end of its base name (ISO 9660: over the end, as "FILE_001.DAT"; Joliet: " 1" before the extension).
// Without a folder only the check is met.
CString UniqueProposal(const CFsDirEntry* folder, const CString& name, BOOL joliet, BOOL isFolder,
                       const CFsEntry* except = nullptr);

// The name with the counter n written at the end of its base name as UniqueProposal writes it (made already
// conforms); empty where that name does not pass the check, *noRoom set where the counter leaves no room.
CString CountedName(const CString& made, size_t n, BOOL joliet, BOOL isFolder, bool* noRoom = nullptr);
