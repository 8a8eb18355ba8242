/*
 * Carries out edits on the disc's tree: new folders, names and labels, deletion, copying and
 * moving, and the order in which files are placed. The functions keep no state of their own; they
 * work on the entries passed in, the job's copy buffer and the volume record from GetFSysVolume.
 * Adding, renaming, copying and deleting go through IsLockedEntry, so plug-in and generated
 * entries are left alone. Adding to a folder starts with an FSA_RESET call on it, and the loops
 * that follow stop when the status reports a cancel. An entry has an ISO and a Joliet side, so
 * names, links and placement nodes are handled for both.
 */
#include "FSysEditing.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "AddSources.h"
#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "FSysEditor.h"
#include "FindNext.h"
#include "FsEntry.h"
#include "NameRules.h"
#include "PlacePriorities.h"
#include "ResStrings.h"
#include "TextConvert.h"
#include "TreeRemoval.h"

namespace {

constexpr UINT IDS_NEW_FOLDER_ISO = 572;
constexpr UINT IDS_NEW_FOLDER_JOLIET = 573;

// Folders and files share one set of names. The null means that no file is left out of the search.
BOOL NameTaken(const CFsDirEntry* parent, const CString& name, BOOL joliet) {
  return parent->FindSubdir(name.c_str(), joliet) || parent->FindFileExcept(name.c_str(), joliet, nullptr);
}

// Cuts UTF-8 text to n characters.
CString FirstChars(const CString& text, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only the others are counted. For "äbc"
    // and n = 2 the cut comes before "c", after three bytes, and never inside a character.
    if ((BYTE(text[i]) & 0xC0) != 0x80) {
      if (count == n) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

BOOL InPlacementList(const VOLREC* v, const FileTreeEntry* n) {
  // A node without neighbours is in the list only when it is the sole one, which the first-node
  // test finds. The node itself must not be null.
  return n->next || n->previous || (v && v->firstPlaced == n);
}

}  // namespace

// Null counts as not locked, so callers have to test for it themselves.
BOOL IsLockedEntry(const CFsEntry* entry) { return entry && entry->TestFlags(FSE_EXTERNAL | FSE_GENERATED); }

void MakeNewFolderNames(const CFsDirEntry* parent, CString& isoName, CString& jolietName) {
  isoName = LoadResString(IDS_NEW_FOLDER_ISO);
  int n = 0;
  const CString isoBase = isoName;
  while (NameTaken(parent, isoName, FALSE)) {
    const CString digits = std::to_string(++n);
    // The number replaces the end of the name, so its length stays the same: a base of NEWFOLDR
    // gives NEWFOLD1 and later NEWFOL10. A base no longer than the number is replaced by it
    // entirely.
    isoName = isoBase.size() > digits.size() ? isoBase.substr(0, isoBase.size() - digits.size()) + digits : digits;
  }
  // The Joliet name is longer by its number instead. The counter carries on from the ISO loop: if
  // that ended at 1, a taken base is followed by the base with " 1".
  const CString jolietBase = LoadResString(IDS_NEW_FOLDER_JOLIET);
  jolietName = jolietBase;
  while (NameTaken(parent, jolietName, TRUE)) jolietName = jolietBase + " " + std::to_string(n++);
}

CFsDirEntry* AddNewFolder(CFsDirEntry* parent) {
  if (!parent || IsLockedEntry(parent)) return nullptr;
  CString iso, joliet;
  MakeNewFolderNames(parent, iso, joliet);
  parent->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  WORD status = 0;
  // Null find data and origin make a folder with no source on disk; both names are therefore
  // passed in.
  CFsEntry* made = parent->AddFolderFromSource(nullptr, nullptr, FSA_ISO | FSA_JOLIET, &status, iso.c_str(),
                                               joliet.c_str(), nullptr);
  // The result may be null or not a folder, so it is tested before the cast.
  return made && made->IsDirectory() ? static_cast<CFsDirEntry*>(made) : nullptr;
}

BOOL RenameFromEdit(CFsEntry* entry, const char* text) {
  // The root has no parent and can't be renamed here.
  if (!entry || !text || !*text || IsLockedEntry(entry) || !entry->GetParent()) return FALSE;
  CString oem;
  // The typed text becomes the Joliet name unchanged, while the ISO name is the one CheckIsoName
  // puts into oem for it. Its return value is not used.
  CheckIsoName(text, &oem, entry->IsDirectory());
  const CString iso = OemToAnsi(oem.c_str());
  return entry->GetParent()->RenameEntry(iso.c_str(), text, entry->IsDirectory(), entry);
}

CString MakeJolietVolumeLabel(const char* text, BOOL spanning, int discCount) {
  size_t limit = 16;
  // Leaves room for the disc number and one more character: 12 discs have two digits, so 13 of the
  // 16 characters remain for the text.
  if (spanning) limit = 15 - std::to_string(discCount).size();
  CString label = FirstChars(text ? text : "", limit);
  // Replacing byte by byte can't damage UTF-8, as the characters looked for are ASCII and
  // multi-byte characters have no bytes in that range.
  for (char& c : label)
    if (c && std::string_view(":\\?*/;<>|\"").find(c) != std::string_view::npos) c = '_';
  return label;
}

CString MakeIsoVolumeLabel(const char* text) {
  CString label;
  const BOOL keep = KeepsCase();
  const WString wide = AnsiToWide(text ? text : "");
  // Each UTF-16 unit gives exactly one character, and whatever is not allowed becomes an
  // underscore: "My disc-1" turns into "MY_DISC_1" unless case is kept.
  for (char16_t c : wide) {
    if (!keep && c >= 'a' && c <= 'z') c = char16_t(c - 'a' + 'A');
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || (keep && c >= 'a' && c <= 'z');
    label += allowed ? char(c) : '_';
  }
  // The volume identifier of ISO 9660 has 32 characters.
  return label.substr(0, 32);
}

BOOL ApplyVolumeLabel(CCDJobFSys& job, const char* text) {
  VOLREC* v = GetFSysVolume();
  if (!text || !*text || !v) return FALSE;
  const CString joliet = MakeJolietVolumeLabel(text, job.m_bSpanning, job.m_nDiscCount);
  // 17 units hold the 16 characters of the longest label and the terminator.
  AnsiToWideBuf(joliet.c_str(), v->jVolumeId, 17);
  const CString iso = AnsiToOem(MakeIsoVolumeLabel(text));
  // The copy below writes no terminator, so the field is zeroed first. This also removes the rest
  // of a longer old label, and the last byte stays 0.
  std::fill(std::begin(v->volumeId), std::end(v->volumeId), 0);
  std::copy_n(iso.begin(), std::min(iso.size(), sizeof v->volumeId - 1), v->volumeId);
  return TRUE;
}

// Null and locked entries are dropped from the list without notice; the result is what
// RemoveTreeEntries returns for the rest.
int DeleteEntries(CCDJobFSys& job, const std::vector<CFsEntry*>& entries) {
  std::vector<CFsEntry*> todo;
  for (CFsEntry* e : entries)
    if (e && !IsLockedEntry(e)) todo.push_back(e);
  return RemoveTreeEntries(job, todo);
}

BOOL CopyEntries(CCDJobFSys& job, const std::vector<CFsEntry*>& entries) {
  // The clones are made before the old buffer is freed, so a selection with nothing to copy
  // returns FALSE and leaves the earlier buffer usable.
  std::vector<CFsEntry*> clones;
  for (CFsEntry* e : entries)
    if (e && !IsLockedEntry(e) && !(e->IsDirectory() && static_cast<CFsDirEntry*>(e)->IsRoot()))
      if (CFsEntry* c = e->Clone(nullptr)) clones.push_back(c);
  if (clones.empty()) return FALSE;
  if (job.m_ppCopyBuffer) {
    for (CFsEntry** c = job.m_ppCopyBuffer; *c; ++c) delete *c;
    delete[] job.m_ppCopyBuffer;
  }
  // The job owns the array and its clones. The null at the end is the only mark of its length, for
  // the freeing loop above and for PasteEntries.
  job.m_ppCopyBuffer = new CFsEntry*[clones.size() + 1];
  std::copy(clones.begin(), clones.end(), job.m_ppCopyBuffer);
  job.m_ppCopyBuffer[clones.size()] = nullptr;
  return TRUE;
}

int PasteEntries(CCDJobFSys& job, CFsDirEntry* target) {
  if (!job.m_ppCopyBuffer || !target || IsLockedEntry(target)) return 0;
  target->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  int added = 0;
  // Adds with FSA_COPY and leaves the buffer in place, so the same entries can be pasted again.
  for (CFsEntry** c = job.m_ppCopyBuffer; *c; ++c) {
    WORD status = 0;
    if (target->AddFromSource(*c, nullptr, FSA_COPY, &status, nullptr, nullptr, (*c)->IsDirectory(), nullptr)) ++added;
    if (status & FSAS_CANCELLED) break;
  }
  return added;
}

// The first reason found is returned, in the order of the list. An empty list gives kNone for an
// unlocked target.
DropRefusal EntriesDropRefusal(const std::vector<CFsEntry*>& entries, const CFsDirEntry* target) {
  if (!target || IsLockedEntry(target)) return DropRefusal::kLockedTarget;
  bool anyMovable = false;
  for (CFsEntry* e : entries) {
    if (!e) return DropRefusal::kSameFolder;
    // A folder can't go into itself or anything below it, since the tree would then contain
    // itself.
    if (e == target || (e->IsDirectory() && target->IsWithin(static_cast<CFsDirEntry*>(e))))
      return DropRefusal::kIntoItself;
    if (e->GetParent() == target) return DropRefusal::kSameFolder;
    anyMovable = anyMovable || !IsLockedEntry(e);
  }
  return anyMovable || entries.empty() ? DropRefusal::kNone : DropRefusal::kAllLocked;
}

int CopyOrMoveEntries(CCDJobFSys& job, const std::vector<CFsEntry*>& entries, CFsDirEntry* target, BOOL move) {
  const DropRefusal refusal = EntriesDropRefusal(entries, target);
  // kAllLocked is let through, but the loop then skips each entry and the result is 0.
  if (refusal != DropRefusal::kNone && refusal != DropRefusal::kAllLocked) return 0;
  target->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  std::vector<CFsEntry*> moved;
  int added = 0;
  for (CFsEntry* e : entries) {
    if (IsLockedEntry(e)) continue;  // plug-in and generated entries stay where they are
    WORD status = 0;
    if (target->AddFromSource(e, nullptr, FSA_COPY, &status, nullptr, nullptr, e->IsDirectory(), nullptr)) {
      ++added;
      if (move) moved.push_back(e);  // only an original whose copy went in
    }
    if (status & FSAS_CANCELLED) break;
  }
  // The originals go only after the loop, so a move is a copy followed by a deletion. After a
  // cancel, entries already copied are still removed, and those not reached stay where they were.
  if (!moved.empty()) DeleteEntries(job, moved);
  return added;
}

std::vector<CFsEntry*> PlacementEntries(int level) {
  std::vector<CFsEntry*> out;
  VOLREC* v = GetFSysVolume();
  if (!v) return out;
  const BOOL joliet = GetAppSettings().m_generateJoliet;
  for (FileTreeEntry* n = v->firstPlaced; n; n = n->next) {
    // A twin Joliet node shares its data with the ISO node, so listing it would name the same file
    // twice. With Joliet switched off its nodes are skipped altogether.
    if ((n->flags & FTE_JOLIET) && (!joliet || (n->flags & FTE_TWIN))) continue;
    auto* owner = static_cast<CFsEntry*>(n->owner);
    if (!owner || owner->TestFlags(FSE_EXTERNAL)) continue;
    const int p = owner->GetPriority();
    // The list runs from high to low priority, so nothing after the first lower one can match.
    if (p < level) break;
    if (p == level) out.push_back(owner);
  }
  return out;
}

// Only the first node moved is placed by the caller's choice; each later one goes after the one
// before it. Moving A and B before X puts A before X and B after A, giving A, B, X.
void MovePlacementEntries(CCDJobFSys& job, const std::vector<CFsEntry*>& entries, CFsEntry* reference,
                          BOOL after) {
  VOLREC* v = GetFSysVolume();
  if (!v || !reference) return;
  int how = after ? PLACE_AFTER : PLACE_BEFORE;
  CFsEntry* ref = reference;
  for (CFsEntry* e : entries) {
    job.m_bLayoutValid = FALSE;
    // A node outside the list is not moved, so such an entry does not become the reference for the
    // next.
    if (InPlacementList(v, e->GetIsoNode())) {
      // After an entry means after its last node: its Joliet node when that one shares the data.
      FileTreeEntry* r = ref->GetIsoNode();
      FileTreeEntry* rj = ref->GetJolietNode();
      if (how == PLACE_AFTER && ref != e && (rj->flags & FTE_TWIN) && InPlacementList(v, rj)) r = rj;
      MoveInPlacementList(e->GetIsoNode(), r, how, job.GetRoot());
      ref = e;
      how = PLACE_AFTER;
    }
    FileTreeEntry* j = e->GetJolietNode();
    if (InPlacementList(v, j) && (j->flags & FTE_TWIN)) {
      // Its own Joliet node goes right after the ISO node just moved: a file keeps one placement index for
      // both nodes, so a Joliet node left behind would put the file back where it was.
      FileTreeEntry* r = ref != e && InPlacementList(v, ref->GetJolietNode()) ? ref->GetJolietNode() : ref->GetIsoNode();
      MoveInPlacementList(j, r, how, job.GetRoot());
      ref = e;
      how = PLACE_AFTER;
    }
  }
  job.m_bPlacementChanged = TRUE;
  // The new order has to be stored as indexes before it is restored from them; the other way
  // round, the old indexes would undo the moves.
  job.StorePlacementIndexes();
  job.RestorePlacementOrder();
}

void RelinkByFilters(CFsEntry* entry) {
  if (!entry || !entry->GetParent()) return;
  // The filters apply to files only; a folder always passes.
  const BOOL pass = entry->IsDirectory() || PassesFilters(entry->GetParent(), entry);
  const struct {
    DWORD exclude, linked;
    int link, unlink;
  } trees[2] = {{FSE_NOISO, FSE_ISOLINKED, FSL_ISO, FSU_ISO}, {FSE_NOJOLIET, FSE_JOLIETLINKED, FSL_JOLIET, FSU_JOLIET}};
  // Acts only where the wanted and the present state differ. A linked file with FSE_NOJOLIET that
  // passes the filters keeps its ISO link and loses the Joliet one.
  for (const auto& t : trees) {
    const bool want = pass && !entry->TestFlags(t.exclude);
    if (want && !entry->TestFlags(t.linked)) entry->Link(t.link);
    else if (!want && entry->TestFlags(t.linked)) entry->Unlink(t.unlink);
  }
  entry->UpdateNodes();
}
