#include "EntryIdentity.h"

#include <algorithm>
#include <set>

#include "AppSettings.h"
#include "FsEntry.h"
#include "JolietCut.h"
#include "JolietNameCheck.h"
#include "NameProposal.h"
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

// An entry without a Rock Ridge name in a session without Joliet (the import turns Joliet off for a disc that
// has none) is known by its ISO 9660 name only.
bool KnownByIsoNameOnly(const CFsEntry& e) {
  return e.GetRockRidgeName().empty() &&
         !(GetAppSettings().m_generateJoliet && !e.TestFlags(FSE_NOJOLIET) && e.GetJolietNameW());
}

// A previous-session entry is the entry of that whole name: by its Rock Ridge name, else by its Joliet name
// (as it stands, or as the rules or the disc's tool made it of the whole name), else by its ISO 9660 name.
bool IsOldEntryOf(const CFsEntry& e, const CString& whole, const CString& made, const CString& isoName) {
  if (!e.GetRockRidgeName().empty()) return e.GetRockRidgeName() == whole;
  if (!KnownByIsoNameOnly(e)) {
    const CString joliet = e.GetJolietName();
    return joliet == whole || joliet == made || IsToolJolietName(WString(e.GetJolietNameW()), whole);
  }
  return !isoName.empty() && WithoutEndDot(e.GetIsoName()) == WithoutEndDot(isoName);
}

CString UpperAscii(CString name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return name;
}

// On a disc known by ISO 9660 names only, an entry no old entry holds the name of (a name that breaks the
// rules, or one its twin met first) is the old entry the program's own proposal named when it first met it:
// the first of the conforming name and its counted names (ISO 9660's "NAME1.TXT" or Joliet's "NAME 1.TXT")
// that an old entry not met yet holds, the names other entries hold passed over as the proposals passed them;
// none past the first name nobody holds.
CFsEntry* OldEntryOfCountedName(CFsDirEntry* folder, const CString& whole, const CString& isoName, BOOL isFolder,
                                const std::set<const CFsEntry*>* met) {
  std::vector<CFsEntry*> named;
  const size_t bound = folder->CountNamedEntries() + 1;
  // The proposal was made of the name the clash was met with: its ISO 9660 name, or its whole name.
  const std::pair<BOOL, const CString*> proposals[] = {{FALSE, &isoName}, {TRUE, &isoName}, {TRUE, &whole}};
  for (const auto& [joliet, name] : proposals) {
    const CString made = ConformingName(*name, joliet, isFolder);
    for (size_t n = 0; n <= bound; ++n) {
      bool noRoom = false;
      const CString counted = n ? CountedName(made, n, joliet, isFolder, &noRoom) : made;
      if (noRoom) break;
      if (counted.empty()) continue;
      named.clear();
      folder->EntriesNamed(FsTreeName(UpperAscii(counted).c_str(), FALSE), isFolder, named);
      if (named.empty()) break;
      for (CFsEntry* e : named)
        if (e->TestFlags(FSE_PREVSESSION) && KnownByIsoNameOnly(*e) && !(met && met->count(e))) return e;
    }
  }
  return nullptr;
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
                                       const FsTreeName& isoKey, BOOL isFolder,
                                       const std::set<const CFsEntry*>* met) {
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
    // An old entry known by its ISO 9660 name only that another entry of this batch met is its twin's.
    if (met && e->TestFlags(FSE_PREVSESSION) && met->count(e) && KnownByIsoNameOnly(*e)) continue;
    const bool isIt = e->TestFlags(FSE_PREVSESSION) ? IsOldEntryOf(*e, whole, made, isoName)
                                                    : OwnWholeName(*e) == whole;
    if (isIt) same.push_back(e);
  }
  // Only an entry of an earlier session is met by a counted name: a folder holding none of that kind has none
  // to give (and its exact name sets are not made for the asking).
  if (same.empty() && !isoName.empty() && folder->CountPreviousSessionEntries(isFolder))
    if (CFsEntry* e = OldEntryOfCountedName(folder, whole, isoName, isFolder, met)) same.push_back(e);
  return same;
}
