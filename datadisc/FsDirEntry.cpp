/*
 * Keeps a folder's files in a list, its subfolders in a chain of siblings, and the names of both
 * in indexes that can quickly tell that a name is absent. Look-ups that get a possible hit confirm
 * it by comparing names, and sets of exact names, made on first need, serve long folders and name
 * checks. What adds or removes an entry must go through Index, so that these structures agree with
 * the lists. Being in a folder is separate from being linked into the formatter's ISO 9660 and
 * Joliet trees. Unlinking, relinking, filtering and deletion go through the subtree without
 * recursion, so deep trees do not use up the stack.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FilterRule.h"
#include "FsEntry.h"
#include "FsNameIndex.h"
#include "FsWalk.h"
#include "NameRules.h"

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
// LowerCodePoint of a UTF-16 unit, ASCII without the call.
char16_t LowerUnit(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
  return char16_t(LowerCodePoint(c));
}

// Only the letters A to Z are folded; other OEM bytes must be equal. Both names must end together,
// so AB does not match ABC.
bool SameOemName(const char* a, const CString& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return !a[i] && i == b.size();
}

bool SameWideName(const char16_t* a, const WString& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i)
    if (LowerUnit(a[i]) != LowerUnit(b[i])) return false;
  return !a[i] && i == b.size();
}

// Only the form for the chosen tree is read; the other may be empty, as FsTreeName leaves it.
bool NameIs(const CFsEntry* e, BOOL joliet, const CString& oem, const WString& wide) {
  return joliet ? SameWideName(e->GetJolietNameW(), wide) : SameOemName(e->GetIsoNameOem(), oem);
}

// The hash of the last name a look-up hashed in each tree: adding an entry looks its names up among the files
// and the folders and then indexes them, and the index takes the hashes from here instead of hashing the
// names again.
template <typename Char>
struct LastHashed {
  static constexpr size_t kRoom = 128;
  Char name[kRoom];
  size_t length;  // above kRoom: none
  uint64_t hash;
};
struct LastLookedUp {
  LastHashed<char> iso;
  LastHashed<char16_t> joliet;
};
// Constant-initialised: no guard to test at each use.
constinit thread_local LastLookedUp t_lastLookedUp{{{}, LastHashed<char>::kRoom + 1, 0},
                                                    {{}, LastHashed<char16_t>::kRoom + 1, 0}};

template <typename Char>
uint64_t HashAndRemember(LastHashed<Char>& last, const Char* name, size_t n, uint64_t (*hash)(const Char*, size_t)) {
  const uint64_t h = hash(name, n);
  // A name too long for the buffer leaves the previous record in place, which is still a correct
  // pair of name and hash.
  if (n <= last.kRoom) {
    std::memcpy(last.name, name, n * sizeof(Char));
    last.length = n;
    last.hash = h;
  }
  return h;
}

template <typename Char>
uint64_t RememberedHash(const LastHashed<Char>& last, const Char* name, size_t n,
                        uint64_t (*hash)(const Char*, size_t)) {
  if (n == last.length && std::memcmp(name, last.name, n * sizeof(Char)) == 0) return last.hash;
  return hash(name, n);
}

// A name looked up: hashed and remembered.
uint64_t LookedUpIsoHash(const CString& oem) {
  return HashAndRemember(t_lastLookedUp.iso, oem.data(), oem.size(), FoldedIsoNameHash);
}
uint64_t LookedUpJolietHash(const WString& wide) {
  return HashAndRemember(t_lastLookedUp.joliet, wide.data(), wide.size(), FoldedJolietNameHash);
}

// The hashes of an entry's names, as its folder's index keeps them.
uint64_t IsoHashOf(const FsNameStore<char, kIsoNameInline>& name) {
  return RememberedHash(t_lastLookedUp.iso, name.Get(), name.Length(), FoldedIsoNameHash);
}
uint64_t JolietHashOf(const FsNameStore<char16_t, kJolietNameInline>& name) {
  return RememberedHash(t_lastLookedUp.joliet, name.Get(), name.Length(), FoldedJolietNameHash);
}

// Calls visit for every folder below top (not top itself), parents before their subfolders, without
// recursion. visit may change the nodes and flags of the folder and its files, not the tree's shape.
template <typename Visit>
void ForEachFolderBelow(CFsDirEntry* top, Visit visit) {
  CFsDirEntry* d = top->GetFirstSubdir();
  while (d) {
    visit(d);
    if (d->GetFirstSubdir()) {
      d = d->GetFirstSubdir();
      continue;
    }
    while (d != top && !d->GetNextSibling()) d = d->GetParent();
    // Back at top, no folder on the way up has a sibling left. Stopping here also keeps the walk
    // from going on to top's own siblings.
    if (d == top) break;
    d = d->GetNextSibling();
  }
}

}  // namespace

// Adds the entry for a positive delta and takes it out otherwise. The entry must still have the
// names it was added with when it is taken out, because the exact sets find it by their hashes.
void CFsDirEntry::Index(CFsEntry* entry, int delta) {
  const bool folders = entry->IsDirectory();
  NameIndex& index = folders ? dirIndex_ : fileIndex_;
  bool rebuild = false;
  if (delta > 0) {
    index.iso.Add(IsoHashOf(entry->isoName_));
    index.joliet.Add(JolietHashOf(entry->jolietName_));
  } else {
    rebuild = index.iso.Remove();
    // Remove stands before the || so that it runs even when the ISO index has already asked for a
    // rebuild.
    rebuild = index.joliet.Remove() || rebuild;
  }
  if (entry->TestFlags(FSE_PREVSESSION)) {
    if (delta > 0)
      ++index.previousSession;
    else if (index.previousSession > 0)
      --index.previousSession;
  }
  // The exact sets are kept up to date only once they exist; until then nothing is spent on them.
  if (exactNames_) CountExactly(entry, delta);
  // The flag must change before the rebuild: a file being removed is still in the list at that
  // moment, and RebuildIndex leaves it out only because the flag is cleared.
  entry->indexed_ = delta > 0;
  if (rebuild) RebuildIndex(folders);
}

// Fills both indexes of one kind, files or folders, afresh from the entries marked as indexed.
void CFsDirEntry::RebuildIndex(bool folders) {
  NameIndex& index = folders ? dirIndex_ : fileIndex_;
  index.iso.Clear(true);
  index.joliet.Clear(true);
  const auto add = [&index](const CFsEntry* e) {
    if (!e->indexed_) return;
    index.iso.Add(IsoHashOf(e->isoName_));
    index.joliet.Add(JolietHashOf(e->jolietName_));
  };
  if (folders) {
    for (const CFsDirEntry* d = firstSubdir_; d; d = d->nextSibling_) add(d);
  } else {
    for (const CFsFileEntry* f : files_) add(f);
  }
}

void CFsDirEntry::CountExactly(const CFsEntry* entry, int delta) const {
  const std::pair<std::unordered_multimap<uint64_t, const CFsEntry*>*, uint64_t> trees[] = {
      {&exactNames_->iso, IsoHashOf(entry->isoName_)}, {&exactNames_->joliet, JolietHashOf(entry->jolietName_)}};
  for (const auto& [names, key] : trees) {
    if (delta > 0) {
      names->emplace(key, entry);
      continue;
    }
    // Several entries can share a hash, so the range is searched for this very entry and only that
    // one is erased.
    auto [at, end] = names->equal_range(key);
    while (at != end && at->second != entry) ++at;
    if (at != end) names->erase(at);
  }
}

// Files and folders go into the same sets, so a user who wants only one kind must check it. The
// sets are made on the first call and reused until DeleteFiles drops them.
const CFsDirEntry::ExactNames& CFsDirEntry::ExactNamesMade() const {
  if (!exactNames_) {
    // The object must exist before the loops, since CountExactly writes into it.
    exactNames_ = std::make_unique<ExactNames>();
    for (const CFsFileEntry* f : files_)
      if (f->indexed_) CountExactly(f, +1);
    for (const CFsDirEntry* d = firstSubdir_; d; d = d->nextSibling_)
      if (d->indexed_) CountExactly(d, +1);
  }
  return *exactNames_;
}

// Looks among files and folders alike. The entry given as except does not count, so an entry can
// be checked against its neighbours without finding itself.
BOOL CFsDirEntry::HoldsNameExcept(const FsTreeName& name, const CFsEntry* except) const {
  if (!MayHold(fileIndex_, name) && !MayHold(dirIndex_, name)) return FALSE;
  const ExactNames& exact = ExactNamesMade();
  const auto& names = name.joliet ? exact.joliet : exact.iso;
  const uint64_t key = name.IndexHash();
  // Equal hashes do not prove equal names, so each candidate is compared in full.
  for (auto [at, end] = names.equal_range(key); at != end; ++at)
    if (at->second != except && NameIs(at->second, name.joliet, name.oem, name.wide)) return TRUE;
  return FALSE;
}

// Files and folders are both counted, and entries that share a name count one by one.
size_t CFsDirEntry::CountNamedEntries() const { return ExactNamesMade().iso.size(); }

// Callers take a no as final, but a yes only as a reason to compare names. The hash is remembered
// here, so that Index need not work it out again when an entry of the same name is added next.
bool CFsDirEntry::MayHold(const NameIndex& index, const CString& oem, const WString& wide, BOOL joliet) const {
  if (joliet) return index.joliet.MayHold(LookedUpJolietHash(wide));
  return index.iso.MayHold(LookedUpIsoHash(oem));
}

// A null entry or name equals nothing.
BOOL FsNameEquals(const CFsEntry* entry, const char* name, BOOL joliet) {
  if (!entry || !name) return FALSE;
  return joliet ? SameWideName(entry->GetJolietNameW(), AnsiToWide(name))
                : SameOemName(entry->GetIsoNameOem(), AnsiToOem(name));
}

void CFsDirEntry::InitFolder(CFsDirEntry* parent) {
  isoNode_ = FileTreeEntry{};
  jolietNode_ = FileTreeEntry{};
  isoNode_.owner = this;
  jolietNode_.owner = this;
  isoNode_.name = isoName_.Get();
  jolietNode_.name = jolietName_.Get();
  // -1 stands for no placement.
  isoPlacement_ = jolietPlacement_ = -1;
  firstSubdir_ = nextSibling_ = nullptr;
  filterRules_ = nullptr;
  cursor_ = files_.end();
  priority_ = kDefaultPriority;
  depth_ = parent ? parent->depth_ + 1 : 0;
  Init(parent);
  m_treeItem = nullptr;
}

// A new folder goes to the head of its parent's chain, so unsorted siblings stand in reverse order
// of insertion. The names must be set before the call, because Index hashes them. A folder without
// a parent becomes the root.
void CFsDirEntry::InsertInParent() {
  if (parent_) {
    nextSibling_ = parent_->firstSubdir_;
    parent_->firstSubdir_ = this;
    parent_->ClearFlags(FSE_DIRSSORTED);
    parent_->Index(this, +1);
  } else {
    flags_ |= FSE_ROOT;
  }
}

CFsDirEntry::CFsDirEntry(const FsFindData& data, const char* sourceFolder, CFsDirEntry* parent, int linkBits)
    : CFsEntry(1) {
  (void)sourceFolder;
  InitFolder(parent);
  CopyFindData(data);
  InsertInParent();
  FteSetLength(&isoNode_, 0);
  FteSetLength(&jolietNode_, 0);
  SetupNodes();
  // A root is not linked here; only a folder with a parent is.
  if (parent_) Link(linkBits);
}

CFsDirEntry::CFsDirEntry(CFsDirEntry* parent, const char* isoName, const char* jolietName) : CFsEntry(1) {
  InitFolder(parent);
  if (isoName) SetName(isoName, FALSE);
  if (jolietName) SetName(jolietName, TRUE);
  // A folder made by name has no source to take a date from, so it gets the present time.
  source_.lastWrite = FileTimeFromUnix(std::time(nullptr));
  sourceAttributes_ = FILE_ATTRIBUTE_DIRECTORY;
  InsertInParent();
  SetupNodes();
  // No folder on disk stands behind this entry.
  flags_ &= ~DWORD(FSE_DISKSOURCE);
  if (parent_) Link(FSL_ISO | FSL_JOLIET);
}

CFsDirEntry::~CFsDirEntry() {
  // The walk is told first, while the folder is still whole, so that it does not keep a pointer to
  // it.
  FsWalkForgetFolder(this);
  Unlink(FSU_ISO | FSU_JOLIET);
  DeleteContents();  // subfolders are gone before this destructor could recurse into them
  if (parent_) {
    CFsDirEntry** link = &parent_->firstSubdir_;
    while (*link && *link != this) link = &(*link)->nextSibling_;
    if (*link) *link = nextSibling_;
    // Reporting to the parent comes last; a folder that Detach has already taken out has no parent
    // and skips this block.
    if (indexed_) parent_->Index(this, -1);
  }
}

void CFsDirEntry::SetupNodes() {
  CFsEntry::SetupNodes();
  isoNode_.flags |= FTE_DIRECTORY;
  jolietNode_.flags |= FTE_DIRECTORY;
  unlinked_ = TRUE;
}

BOOL CFsDirEntry::Link(int which) { return CFsEntry::Link(which); }

void CFsDirEntry::UnlinkOwnNodes(int which) {
  CFsEntry::Unlink(which);
  if (which & FSU_ISO)
    isoPlacement_ = -1;
  else
    jolietPlacement_ = -1;
}

void CFsDirEntry::Unlink(int which) {
  // The folder goes first: the formatter takes its subtree out with it in one pass, so that the walk below
  // mostly clears flags. Files go last-linked first, which the formatter finds at the end of its lists.
  // When both trees go, the files of a folder other than the root (whose files hang from the formatter's
  // own roots) hold no node in the formatter once their folder's nodes are out: they only forget their links.
  const bool bothTrees = (which & (FSU_ISO | FSU_JOLIET)) == (FSU_ISO | FSU_JOLIET);
  auto unlinkFiles = [which, bothTrees](CFsDirEntry* d) {
    const bool folderTookThem = bothTrees && !d->IsRoot();
    for (auto it = d->files_.rbegin(); it != d->files_.rend(); ++it) {
      if (folderTookThem)
        (*it)->ForgetLinks();
      else
        (*it)->Unlink(which);
    }
  };
  UnlinkOwnNodes(which);
  unlinkFiles(this);
  // The walk leaves out its starting folder, which is why that folder's nodes and files are
  // handled before it.
  ForEachFolderBelow(this, [&](CFsDirEntry* d) {
    d->UnlinkOwnNodes(which);
    unlinkFiles(d);
  });
}

// Links again the entries marked as linked in one tree, for when the formatter has dropped their
// nodes. Entries that were not linked stay out. The folder's own node is not touched, only what
// lies below it.
void CFsDirEntry::RelinkContents(BOOL joliet) {
  const DWORD linked = joliet ? FSE_JOLIETLINKED : FSE_ISOLINKED;
  auto relink = [&](CFsEntry* e) {
    if (!e->TestFlags(linked)) return;
    // The flag is cleared first so that the entry counts as unlinked when LinkNode puts the node
    // back.
    e->flags_ &= ~linked;  // the formatter holds the node no more
    e->LinkNode(joliet);
  };
  for (CFsFileEntry* f : files_) relink(f);
  // Parents come before their subfolders, so a folder's node is back in place before those of its
  // contents.
  ForEachFolderBelow(this, [&](CFsDirEntry* d) {
    relink(d);
    for (CFsFileEntry* f : d->files_) relink(f);
  });
}

void CFsDirEntry::SetPlacementIndex(int index, BOOL joliet) {
  (joliet ? jolietPlacement_ : isoPlacement_) = index;
  // Taking a placement away with -1 is not reported as a change of the tree.
  if (index != -1) NotifyTreeChanged();
}

void CFsDirEntry::SetPriority(int p) {
  bool changed = p != priority_;
  priority_ = p;
  if (changed) NotifyTreeChanged();
}

// An external folder takes only external files; on refusal the file stays in the list it was in.
// Once added, the file belongs to this folder, which deletes it in DeleteFiles. Linking is left to
// the caller.
BOOL CFsDirEntry::AddFile(CFsFileEntry* file, BOOL atHead) {
  if (!file) return 0;
  if (TestFlags(FSE_EXTERNAL) && !file->TestFlags(FSE_EXTERNAL)) return 0;
  // A file is in its parent's list or in none: one listed already leaves that list first.
  if (file->parent_ && file->parent_->files_.Holds(file)) file->parent_->ForgetFile(file);
  // The parent changes only after the old folder has let the file go, as that step updates the old
  // folder's index.
  file->parent_ = this;
  if (atHead)
    files_.push_front(file);
  else
    files_.push_back(file);
  Index(file, +1);
  ClearFlags(FSE_FILESSORTED);
  return 1;
}

// Takes the file out of the list and index but leaves its links and its parent pointer alone. A
// file that is not in this list is ignored.
void CFsDirEntry::ForgetFile(CFsFileEntry* file) {
  if (!files_.Holds(file)) return;
  if (file->indexed_) Index(file, -1);
  // A search may be standing on this file; its cursor moves to the next one, since erasing would
  // leave it on an element no longer in the list.
  const bool atCursor = *cursor_ == file;
  const auto next = files_.erase(files_.At(file));
  if (atCursor) cursor_ = next;
}

// The file is not deleted; it passes to the caller, out of the list and unlinked from both trees.
void CFsDirEntry::RemoveFile(CFsFileEntry* file) {
  if (!file) return;
  ForgetFile(file);
  file->Unlink(FSU_ISO | FSU_JOLIET);
}

// Takes the folder with its whole subtree out of the tree without deleting it. previousSibling
// only saves the search through the chain: it is used if this folder really follows it, otherwise
// the chain is walked from its head.
void CFsDirEntry::Detach(CFsDirEntry* previousSibling) {
  if (parent_) {
    if (previousSibling && previousSibling->nextSibling_ == this) {
      previousSibling->nextSibling_ = nextSibling_;
    } else {
      CFsDirEntry** link = &parent_->firstSubdir_;
      while (*link && *link != this) link = &(*link)->nextSibling_;
      if (*link) *link = nextSibling_;
    }
    if (indexed_) parent_->Index(this, -1);
  }
  nextSibling_ = nullptr;
  Unlink(FSU_ISO | FSU_JOLIET);
  // The parent is cleared last, because the steps before still work with the folder in its old
  // place.
  parent_ = nullptr;
}

void CFsDirEntry::DeleteFiles() {
  FsFileList files;
  // The list is swapped out first, so that while the files are deleted the folder already looks
  // empty. The cursor is then set again, as it belonged to the old list.
  files.swap(files_);
  cursor_ = files_.end();
  fileIndex_ = NameIndex{};
  exactNames_.reset();  // made again when next asked
  // The index was emptied as a whole above; clearing the flags keeps the files from being taken
  // out of it one by one.
  for (CFsFileEntry* f : files) f->indexed_ = false;
  // The loop ends when back() gives null for the empty list.
  while (CFsFileEntry* f = files.back()) {  // last linked first
    files.erase(files.At(f));
    // Without a parent, the file's destructor has no folder to report to.
    f->parent_ = nullptr;
    delete f;
  }
}

void CFsDirEntry::DeleteContents() {
  DeleteFilterRules();
  DeleteFiles();
  // Deepest folders first, without recursion: each folder deleted has no subfolders left and is the first
  // subfolder of its parent, so it leaves the parent's chain at once.
  CFsDirEntry* d = this;
  for (;;) {
    while (d->firstSubdir_) d = d->firstSubdir_;
    // Back at the starting folder with no subfolders left, everything below is gone; the folder
    // itself is kept.
    if (d == this) break;
    CFsDirEntry* up = d->parent_;
    // The destructor takes d out of its parent's chain, so the parent's first subfolder is a new
    // one or null on the next round. The parent is read beforehand, since d is gone afterwards.
    delete d;
    d = up;
  }
}

// A folder counts as lying within itself; a null folder gives 0.
BOOL CFsDirEntry::IsWithin(const CFsDirEntry* folder) const {
  for (const CFsDirEntry* d = this; d; d = d->parent_)
    if (d == folder) return 1;
  return 0;
}

// Only direct subfolders count, and only those linked in the tree asked for.
int CFsDirEntry::CountLinkedSubdirs(BOOL joliet) const {
  int n = 0;
  for (const CFsDirEntry* d = firstSubdir_; d; d = d->nextSibling_)
    if (d->TestFlags(joliet ? FSE_JOLIETLINKED : FSE_ISOLINKED)) ++n;
  return n;
}

// Each form is made in its place (no conversion assigned over an empty one).
FsTreeName::FsTreeName(const char* name, BOOL joliet)
    : joliet(joliet), oem(joliet ? CString() : AnsiToOem(name)), wide(joliet ? AnsiToWide(name) : WString()) {}

// The hash is kept in the object, so one FsTreeName can be looked up in several places at the cost
// of one hashing.
uint64_t FsTreeName::HashName() const {
  hash_ = joliet ? LookedUpJolietHash(wide) : LookedUpIsoHash(oem);
  hashed_ = true;
  return hash_;
}

CFsDirEntry* CFsDirEntry::FindSubdirExcept(const char* name, BOOL joliet, const CFsDirEntry* except) const {
  return name ? FindSubdirExcept(FsTreeName(name, joliet), except) : nullptr;
}

// The chain is walked only when the index admits the name; the first match in chain order is
// returned.
CFsDirEntry* CFsDirEntry::FindSubdirExcept(const FsTreeName& name, const CFsDirEntry* except) const {
  if (!MayHold(dirIndex_, name)) return nullptr;
  for (CFsDirEntry* d = firstSubdir_; d; d = d->nextSibling_)
    if (d != except && NameIs(d, name.joliet, name.oem, name.wide)) return d;
  return nullptr;
}

// The search position is the folder's cursor: with cont it goes on behind the last hit, otherwise
// it starts at the first file. GetFirstFile and GetNextFile move the same cursor, so they must not
// be mixed into a running search. A version of -1 accepts every version.
CFsFileEntry* CFsDirEntry::FindFile(const char* name, BOOL joliet, int version, BOOL cont) {
  if (!name) return nullptr;
  const CString oem = joliet ? CString() : AnsiToOem(name);
  const WString wide = joliet ? AnsiToWide(name) : WString();
  if (!cont) cursor_ = files_.begin();
  if (!MayHold(fileIndex_, oem, wide, joliet)) {
    // The cursor goes to the end, so a continued search finds nothing either.
    cursor_ = files_.end();
    return nullptr;
  }
  while (cursor_ != files_.end()) {
    // The cursor steps past the file before it is tested, so the next call does not return the
    // same file again.
    CFsFileEntry* f = *cursor_++;
    if (!NameIs(f, joliet, oem, wide)) continue;
    if (version != -1 && (joliet ? f->GetJolietVersion() : f->GetIsoVersion()) != version) continue;
    return f;
  }
  return nullptr;
}

CFsFileEntry* CFsDirEntry::FindFileExcept(const char* name, BOOL joliet, const CFsFileEntry* except) const {
  return name ? FindFileExcept(FsTreeName(name, joliet), except) : nullptr;
}

// Does not use the cursor, so it can be called in the middle of a FindFile search without
// disturbing it.
CFsFileEntry* CFsDirEntry::FindFileExcept(const FsTreeName& name, const CFsFileEntry* except) const {
  if (!MayHold(fileIndex_, name)) return nullptr;
  for (CFsFileEntry* f : files_)
    if (f != except && NameIs(f, name.joliet, name.oem, name.wide)) return f;
  return nullptr;
}

void CFsDirEntry::AppendEntriesNamed(const FsTreeName& name, BOOL folders, std::vector<CFsEntry*>& out) const {
  const NameIndex& index = folders ? dirIndex_ : fileIndex_;
  // A long list: the exact set names the entries. Two or more of one name (case twins of a disc) are rare,
  // and the list gives their order.
  constexpr size_t kWalkedNames = 64;
  // A folder with 64 names of the kind asked for is walked; from 65 on the exact set is asked
  // first.
  if ((name.joliet ? index.joliet.Live() : index.iso.Live()) > kWalkedNames) {
    const ExactNames& exact = ExactNamesMade();
    const auto& names = name.joliet ? exact.joliet : exact.iso;
    CFsEntry* found = nullptr;
    size_t count = 0;
    for (auto [at, end] = names.equal_range(name.IndexHash()); at != end; ++at) {
      // The set holds files and folders together and is searched by hash, so both the kind and the
      // name are checked.
      if (bool(at->second->IsDirectory()) != bool(folders) || !NameIs(at->second, name.joliet, name.oem, name.wide))
        continue;
      found = const_cast<CFsEntry*>(at->second);
      ++count;
    }
    // One match or none needs no order and is settled here. With two or more, the walk below
    // collects them again in list order, which the hashed set does not keep.
    if (count <= 1) {
      if (found) out.push_back(found);
      return;
    }
  }
  if (folders) {
    for (CFsDirEntry* d = firstSubdir_; d; d = d->nextSibling_)
      if (NameIs(d, name.joliet, name.oem, name.wide)) out.push_back(d);
    return;
  }
  for (CFsFileEntry* f : files_)
    if (NameIs(f, name.joliet, name.oem, name.wide)) out.push_back(f);
}

// Splits a disc path at backslashes (slashes are read the same way); empty components are skipped.
std::vector<CString> DiscPathComponents(const char* path) {
  std::vector<CString> parts;
  CString part;
  for (const char* p = path ? path : ""; *p; ++p) {
    if (*p == '\\' || *p == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += *p;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}


// An empty path leads to this folder itself. The search stops with null at the first component
// that is missing.
CFsDirEntry* CFsDirEntry::FindFolderByPath(const char* path, BOOL joliet) {
  CFsDirEntry* d = this;
  for (const CString& part : DiscPathComponents(path)) {
    d = d->FindSubdir(part.c_str(), joliet);
    if (!d) return nullptr;
  }
  return d;
}

CFsFileEntry* CFsDirEntry::FindFileByPath(const char* path, BOOL joliet) {
  std::vector<CString> parts = DiscPathComponents(path);
  if (parts.empty()) return nullptr;
  CFsDirEntry* d = this;
  // All components but the last are folders; the last one is the file's name.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    d = d->FindSubdir(parts[i].c_str(), joliet);
    if (!d) return nullptr;
  }
  return d->FindFileExcept(parts.back().c_str(), joliet, nullptr);
}

// Leaves the cursor behind the file it returns, so the caller may remove that file and still go on
// with GetNextFile. At the end, out keeps its old value.
BOOL CFsDirEntry::Step(FsFileList::iterator from, CFsFileEntry*& out, BOOL filtered) {
  cursor_ = from;
  while (cursor_ != files_.end()) {
    CFsFileEntry* f = *cursor_++;
    if (!f) return 0;
    if (filtered && !PassesFilters(this, f)) continue;
    out = f;
    return 1;
  }
  return 0;
}

BOOL CFsDirEntry::GetFirstFile(CFsFileEntry*& out, BOOL filtered) { return Step(files_.begin(), out, filtered); }
BOOL CFsDirEntry::GetNextFile(CFsFileEntry*& out, BOOL filtered) { return Step(cursor_, out, filtered); }

// The folder takes over the chain and deletes it later. Since the old chain is deleted first, the
// new one must not be that same chain.
void CFsDirEntry::SetFilterRules(CFilterRule* rules) {
  DeleteFilterRules();
  filterRules_ = rules;
}

void CFsDirEntry::DeleteFilterRules() {
  while (filterRules_) {
    CFilterRule* next = filterRules_->m_next;
    delete filterRules_;
    filterRules_ = next;
  }
}

// Each copy goes to the head, so the rules end up in reverse order, before those the folder
// already has. PassesFilters gives the same answer in whatever order they stand.
void CFsDirEntry::CopyFilterRules(const CFsDirEntry* from) {
  if (!from) return;
  for (const CFilterRule* r = from->filterRules_; r; r = r->m_next) {
    CFilterRule* copy = new CFilterRule(*r);
    copy->m_next = filterRules_;
    filterRules_ = copy;
  }
}

// Brings the links of this folder's own files into line with the rules, for each tree by itself.
// Files already in the right state are not touched.
void CFsDirEntry::ApplyFiltersHere() {
  for (CFsFileEntry* f : files_) {
    const bool passes = PassesFilters(this, f) != 0;
    for (BOOL joliet : {FALSE, TRUE}) {
      const DWORD excluded = joliet ? FSE_NOJOLIET : FSE_NOISO;
      const DWORD linked = joliet ? FSE_JOLIETLINKED : FSE_ISOLINKED;
      // A file can be linked only where its folder is linked, or directly under the root, and
      // where it is not excluded from that tree itself.
      const bool should = (IsRoot() || TestFlags(linked)) && !f->TestFlags(excluded);
      if (passes && should && !f->TestFlags(linked))
        f->Link(joliet ? FSL_JOLIET : FSL_ISO);
      else if (f->TestFlags(linked) && (!passes || !should))
        f->Unlink(joliet ? FSU_JOLIET : FSU_ISO);
    }
  }
}

// Files in subfolders feel this folder's GLOBAL rules too, so a change to those takes full effect
// only with recurse. Folders are neither linked nor unlinked here.
void CFsDirEntry::ApplyFilters(BOOL recurse) {
  ApplyFiltersHere();
  if (recurse) ForEachFolderBelow(this, [](CFsDirEntry* d) { d->ApplyFiltersHere(); });
}
