#include "EntryIdentity.h"

#include <algorithm>

#include "AppSettings.h"
#include "FsEntry.h"
#include "JolietCut.h"
#include "JolietNameCheck.h"
#include "NameRules.h"

namespace {

// The Joliet name the naming rules make of a whole name.
CString MadeJolietName(const CString& whole) {
  CString made;
  MakeJolietName(ReplaceColons(whole.c_str()).c_str(), made);
  return made;
}

CString WithoutEndDot(CString name) {
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  return name;
}

// A previous-session entry is the entry of that whole name: by its Rock Ridge name, else by its Joliet name
// (as it stands, or as the rules or the disc's tool made it of the whole name), else by its ISO 9660 name. A
// session without Joliet (the import turns Joliet off for a disc that has none) knows only the ISO 9660 name.
bool IsOldEntryOf(const CFsEntry& e, const CString& whole, const CString& made, const CString& isoName) {
  if (!e.GetRockRidgeName().empty()) return e.GetRockRidgeName() == whole;
  if (GetAppSettings().m_generateJoliet && !e.TestFlags(FSE_NOJOLIET) && e.GetJolietNameW()) {
    const CString joliet = e.GetJolietName();
    return joliet == whole || joliet == made || IsToolJolietName(WString(e.GetJolietNameW()), whole);
  }
  return !isoName.empty() && WithoutEndDot(e.GetIsoName()) == WithoutEndDot(isoName);
}

}  // namespace

CString OwnWholeName(const CString& sourceName, const CString& jolietName) {
  if (sourceName.empty() || jolietName.empty()) return sourceName.empty() ? jolietName : sourceName;
  if (MadeJolietName(sourceName) == jolietName || IsJolietCutOf(AnsiToWide(jolietName), AnsiToWide(sourceName)))
    return sourceName;
  return jolietName;
}

CString OwnWholeName(const CFsEntry& entry) {
  const CString& source = entry.GetSourceLongName();
  const char16_t* joliet = entry.GetJolietNameW();
  if (!source.empty() && entry.TestFlags(FSE_JOLIETSETTLED)) return source;
  const CString name = OwnWholeName(source, joliet ? WideToAnsi(WString(joliet)) : CString());
  return name.empty() ? entry.GetIsoName() : name;
}

std::vector<CFsEntry*> FindSameEntries(CFsDirEntry* folder, const CString& whole, const CString& jolietName,
                                       const FsTreeName& jolietKey, const CString& isoName,
                                       const FsTreeName& isoKey, BOOL isFolder) {
  std::vector<CFsEntry*> same;
  if (!folder || whole.empty()) return same;
  // A whole name that stands in Joliet as it is is what the rules make of it.
  const bool asItIs = StandsInJolietAsItIs(whole);
  const CString madeByRules = asItIs ? CString() : MadeJolietName(whole);
  const CString& made = asItIs ? whole : madeByRules;
  // The entries that may be it: those holding one of its names, and, where the whole name does not stand in
  // Joliet as it is (the disc's tool kept only part of it there), every entry of the disc.
  std::vector<CFsEntry*> candidates;
  if (!jolietName.empty()) folder->EntriesNamed(jolietKey, isFolder, candidates);
  if (!made.empty() && made != jolietName) folder->EntriesNamed(FsTreeName(made.c_str(), TRUE), isFolder, candidates);
  if (!isoName.empty()) folder->EntriesNamed(isoKey, isFolder, candidates);
  // The walk ends at the last of them: the disc's entries come first, what is added goes after them.
  size_t old = folder->CountPreviousSessionEntries(isFolder);
  if (old && (!asItIs || made != whole)) {
    if (isFolder) {
      for (CFsDirEntry* d = folder->GetFirstSubdir(); d && old; d = d->GetNextSibling())
        if (d->TestFlags(FSE_PREVSESSION)) {
          candidates.push_back(d);
          --old;
        }
    } else {
      for (CFsFileEntry* f : folder->GetFiles()) {
        if (!f->TestFlags(FSE_PREVSESSION)) continue;
        candidates.push_back(f);
        if (--old == 0) break;
      }
    }
  }
  for (CFsEntry* e : candidates) {
    if (std::find(same.begin(), same.end(), e) != same.end()) continue;
    const bool isIt = e->TestFlags(FSE_PREVSESSION) ? IsOldEntryOf(*e, whole, made, isoName)
                                                    : OwnWholeName(*e) == whole;
    if (isIt) same.push_back(e);
  }
  return same;
}
