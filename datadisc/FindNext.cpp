/*
 * Searches the disc's tree for the next entry whose name and parent folders match a pattern. The
 * caller hands the last hit back through *current, and Find walks on from there with
 * FsIterateFiles. The start folder and step count kept in the object tell a fresh walk from a
 * continued one.
 */
#include "FindNext.h"

#include "FsWalk.h"
#include "PathStrings.h"

namespace {
std::function<CFsDirEntry*()> g_rootProvider;

CString NameIn(const CFsEntry* entry, BOOL joliet) {
  return UpperAnsi(joliet ? entry->GetJolietName() : entry->GetIsoName());
}
}  // namespace

void FindNext::SetRootProvider(std::function<CFsDirEntry*()> provider) { g_rootProvider = std::move(provider); }

FindNext& GetFindNext() {
  static FindNext instance;
  return instance;
}

CString& FindNextPattern() {
  static CString pattern;
  return pattern;
}

void FindNext::Reset() {
  lastFound_ = nullptr;
  startFolder_ = nullptr;
  position_ = 0;
}

// Components are compared from the last upwards: for A\B the parent must be B and its parent A.
// Folders above A are not looked at, so the pattern need not begin at the root. The names compared
// are those of the tree the last Find chose.
BOOL FindNext::PathMatches(const CFsEntry* entry, const CString& folderPattern) const {
  const BOOL joliet = names_ & 1;
  CString rest = folderPattern;
  // One parent per component, from the last; bounded by the depth of the tree.
  while (!rest.empty()) {
    CString component;
    GetPathFileName(rest, component, '\\');
    CString before;
    GetPathFolder(rest, before, '\\');
    if (!entry) return 0;
    const CFsDirEntry* parent = entry->GetParent();
    if (!parent || UpperAnsi(component) != NameIn(parent, joliet)) return 0;
    entry = parent;
    rest = before;
  }
  return 1;
}

BOOL FindNext::Find(const CString& pattern, CFsEntry** current, UINT flags) {
  if (!current) return 0;
  CString folderPart, namePart;
  GetPathFolder(pattern, folderPart, '\\');
  GetPathFileName(pattern, namePart, '\\');
  folderPart = UpperAnsi(folderPart);
  namePart = UpperAnsi(namePart);
  names_ = flags & 1;
  const BOOL joliet = names_ & 1;

  CFsEntry* entry = *current;
  if (!entry) entry = g_rootProvider ? g_rootProvider() : nullptr;
  if (!entry) return 0;
  CFsDirEntry* folder = entry->IsDirectory() ? static_cast<CFsDirEntry*>(entry) : entry->GetParent();
  CFsEntry* file = entry->IsDirectory() ? nullptr : entry;
  if (!folder) return 0;
  // A new start folder, or a walk whose folder was deleted since, starts afresh.
  if (folder != startFolder_ || FsWalkInvalidated()) position_ = 0;
  startFolder_ = folder;

  const UINT walkFlags = FSW_EXTERNAL | FSW_FILTERED | FSW_PREVSESSION | FSW_SORTED;
  // The step count passes 0 for the first step of a walk and 1 for later ones.
  while (FsIterateFiles(&folder, &file, walkFlags, position_++ != 0, joliet)) {
    // Without a file, the walk stands on the folder itself, which can be a hit too.
    CFsEntry* candidate = file ? file : static_cast<CFsEntry*>(folder);
    if (candidate->TestFlags(joliet ? FSE_NOJOLIET : FSE_NOISO)) continue;
    if (!MatchWildcard(NameIn(candidate, joliet), namePart, 0, 0)) continue;
    if (!PathMatches(candidate, folderPart)) continue;
    lastFound_ = candidate;
    *current = candidate;
    return 1;
  }
  // With no further match, *current and the last hit keep their values.
  return 0;
}
