// Which entry a new one is. Two entries are the same when their whole names are: the Rock Ridge name where
// the disc gave one, else the exact Joliet name, else the ISO 9660 name. Joliet's case rule only decides
// whether two names may stand side by side in the Joliet tree, never which entry a new one meets, replaces
// or adds into.
#pragma once

#include <set>
#include <vector>

#include "wintypes.h"

class CFsDirEntry;
class CFsEntry;
struct FsTreeName;

// The Rock Ridge name of an entry made here: the source's name as the user gave it where the Joliet name is
// only what the naming rules, a cut or a settled clash made of it; else the Joliet name (the name the user
// chose), else the ISO 9660 name.
CString OwnWholeName(const CFsEntry& entry);
// The same for an entry still being made of a source name and a Joliet name given for it.
CString OwnWholeName(const CString& sourceName, const CString& jolietName);

// The entries of the folder (folders or files) a new entry of that whole name is; jolietName and isoName
// are the names it is given (the look-up goes by them, and a disc without Joliet and Rock Ridge knows its
// entries by the ISO 9660 name only), jolietKey and isoKey the same in their trees' forms (converted once for
// this look-up and the caller's own). On a disc known by ISO 9660 names only, met holds the old entries other
// entries of the batch met: a twin whose name one of them holds is the old entry of the name the program's
// own proposal gave it ("NAME1.TXT", "NAME 1").
std::vector<CFsEntry*> FindSameEntries(CFsDirEntry* folder, const CString& whole, const CString& jolietName,
                                       const FsTreeName& jolietKey, const CString& isoName,
                                       const FsTreeName& isoKey, BOOL isFolder,
                                       const std::set<const CFsEntry*>* met = nullptr);
