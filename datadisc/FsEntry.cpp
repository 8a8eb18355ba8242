/*
 * Implements one entry of a disc's file tree, which carries two formatter nodes: one for the ISO
 * 9660 tree and one for the Joliet tree. Source details are copied in first, SetupNodes turns them
 * into names, dates and flags on both nodes, and Link then hands the nodes to the formatter. The
 * linked flags record which trees hold the entry, and later renames or length changes reach the
 * formatter only through them. Where both nodes are in the volume, the Joliet node names the ISO
 * node as its twin and shares its data. Rarely needed source data sits in an Origin block that is
 * allocated on demand.
 */
#include "FsEntry.h"

#include <cstring>
#include <utility>
#include <vector>

#include "FsDate.h"
#include "HfsCatalog.h"
#include "NameRules.h"

namespace {

// Per thread, so building detached entries on one thread does not stop linking or change notices
// on another.
thread_local bool t_detachedEntries = false;

// A function-local static is constructed on first use, so the handler can be set before this
// file's own globals would be ready. The handler itself is shared by all threads.
std::function<void()>& TreeChangedHandler() {
  static std::function<void()> handler;
  return handler;
}

std::function<BOOL(const CString&)>& SlowSourceTest() {
  static std::function<BOOL(const CString&)> test;
  return test;
}

// Reads a little-endian value byte by byte, so alignment does not matter: 00 08 00 00 gives 0x800,
// or 2048. Each byte is widened to DWORD first, since shifting a promoted int left by 24 could run
// into its sign bit.
DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

}  // namespace

void SetFsTreeChangedHandler(std::function<void()> handler) { TreeChangedHandler() = std::move(handler); }
void SetFsSlowSourceTest(std::function<BOOL(const CString&)> test) { SlowSourceTest() = std::move(test); }

// With no test installed, every folder counts as not slow.
BOOL FsIsSlowSource(const CString& folder) {
  return SlowSourceTest() ? SlowSourceTest()(folder) : FALSE;
}

void CFsEntry::NotifyTreeChanged() {
  if (!t_detachedEntries && TreeChangedHandler()) TreeChangedHandler()();
}

// Both nodes point back into this object, at the entry itself and at its name storage, so the
// pointers hold only while the entry stays at the same address.
CFsEntry::CFsEntry(int kind) : kind_(BYTE(kind)) {
  isoNode_.owner = this;
  jolietNode_.owner = this;
  isoNode_.name = isoName_.Get();
  jolietNode_.name = jolietName_.Get();
}

CFsEntry::~CFsEntry() = default;

void CFsEntry::Init(CFsDirEntry* parent) {
  parent_ = parent;
  InheritExclusion(parent);
}

// Exclusion only spreads downwards: the parent's bits are added and none is cleared, so an entry
// excluded in its own right stays excluded under an included parent.
void CFsEntry::InheritExclusion(const CFsDirEntry* parent) {
  if (parent) flags_ |= parent->GetFlags() & (FSE_NOISO | FSE_NOJOLIET);
}

BOOL CFsEntry::SetName(const char* name, BOOL joliet) { return SetName(FsTreeName(name, joliet)); }

BOOL CFsEntry::SetName(const FsTreeName& name) {
  bool ok;
  if (name.joliet) {
    ok = StoreJolietName(name.wide.data(), name.wide.size());
  } else {
    // Only the ISO name takes part in the parent's index. The entry has to leave the index while
    // it still has its old name and return once the new one is stored, otherwise the removal would
    // look at the wrong name.
    const bool reindex = indexed_ && parent_;
    if (reindex) parent_->Index(this, -1);
    bool onHeap = false;
    const CString& oem = name.oem;
    size_t n = oem.size();
    size_t max = size_t(GetMaxNameLength(FALSE));
    // A longer ISO name is cut to the limit, not refused.
    if (n > max) n = max;
    ok = isoName_.Set(oem.data(), n, &onHeap);
    if (onHeap) flags_ |= FSE_ISONAMEHEAP;
    // Storing a name can move it between the inline buffer and the heap, so the node's pointer is
    // fetched again before the formatter is told.
    isoNode_.name = isoName_.Get();
    if (reindex) parent_->Index(this, +1);
  }
  UpdateNodes();
  return ok ? 1 : 0;
}

BOOL CFsEntry::HasDataToWrite() const {
  if (isoNode_.flags & FTE_FIXED) return 0;
  return TestFlags(FSE_EXTERNAL | FSE_GENERATED) ? 0 : 1;
}

// Pushes node changes to the formatter, and only for a tree that the entry is linked in and not
// excluded from. Setters can therefore call it at any time, even before the first Link.
void CFsEntry::UpdateNodes() {
  if (unlinked_) return;
  if (!TestFlags(FSE_NOISO) && TestFlags(FSE_ISOLINKED)) IsoFmtUpdateNode(&isoNode_);
  if (!TestFlags(FSE_NOJOLIET) && TestFlags(FSE_JOLIETLINKED)) IsoFmtUpdateNode(&jolietNode_);
}

void CFsEntry::ShareJolietData() {
  if (!TestFlags(FSE_NOISO)) {
    jolietNode_.twin = &isoNode_;
    jolietNode_.flags |= FTE_TWIN;
  } else {
    jolietNode_.twin = nullptr;
    jolietNode_.flags &= ~DWORD(FTE_TWIN);
  }
}

// The previous value is kept and restored, so nested scopes work: leaving the inner one does not
// end the outer one.
DetachedEntriesScope::DetachedEntriesScope() : previous_(t_detachedEntries) { t_detachedEntries = true; }
DetachedEntriesScope::~DetachedEntriesScope() { t_detachedEntries = previous_; }

// Puts one node into its tree and sets the linked flag only on success. A file that is already
// linked is taken out and linked afresh, while a linked folder goes through RelinkFolderNode
// because its contents hang from the node.
BOOL CFsEntry::LinkNode(BOOL joliet) {
  if (t_detachedEntries) return 1;  // stays unlinked: nothing to take out again later
  const DWORD linkedFlag = joliet ? FSE_JOLIETLINKED : FSE_ISOLINKED;
  FileTreeEntry* node = joliet ? &jolietNode_ : &isoNode_;
  const bool relinkFolder = IsDirectory() && TestFlags(linkedFlag);
  if (TestFlags(linkedFlag) && !relinkFolder) UnlinkNode(joliet);
  if (joliet) {
    // The Joliet node shares data only with an ISO 9660 node that is in the volume.
    ShareJolietData();
    // ShareJolietData looks only at the exclusion flag, so an ISO node that is allowed but not
    // linked would still be named as twin; that is undone here.
    if (!TestFlags(FSE_ISOLINKED)) {
      jolietNode_.twin = nullptr;
      jolietNode_.flags &= ~DWORD(FTE_TWIN);
    }
  }
  if (relinkFolder) return RelinkFolderNode(joliet);
  FileTreeEntry* parentNode = nullptr;
  // For an entry directly under the root, the parent node stays null, and that is what the
  // formatter is given.
  if (parent_ && !parent_->IsRoot()) parentNode = joliet ? parent_->GetJolietNode() : parent_->GetIsoNode();
  WORD result = IsDirectory() ? IsoFmtLinkDir(parentNode, node) : IsoFmtLinkFile(parentNode, node);
  if (result != 0) return 0;
  flags_ |= linkedFlag;
  return 1;
}

BOOL CFsEntry::RelinkFolderNode(BOOL joliet) {
  FileTreeEntry* node = joliet ? &jolietNode_ : &isoNode_;
  FileTreeEntry* parentNode = nullptr;
  if (parent_ && !parent_->IsRoot()) parentNode = joliet ? parent_->GetJolietNode() : parent_->GetIsoNode();
  // LinkNode passes null for the top level, but the comparison below needs the actual root node,
  // so it is looked up in the volume.
  if (!parentNode) {
    VOLREC* volume = nullptr;
    IsoFmtGetVolume(&volume, nullptr);
    parentNode = volume ? (joliet ? volume->jolietRoot : volume->isoRoot) : nullptr;
  }
  if (node->parent == parentNode) {
    // In place already: the formatter only re-reads the node (its name, flags and twin).
    IsoFmtUpdateNode(node);
    return 1;
  }
  // Under another parent: the formatter drops the whole subtree with the node, so every entry below that
  // says it is linked in this tree is linked again.
  UnlinkNode(joliet);
  if (!LinkNode(joliet)) return 0;
  static_cast<CFsDirEntry*>(this)->RelinkContents(joliet);
  return 1;
}

void CFsEntry::UnlinkNode(BOOL joliet) {
  IsoFmtUnlinkNode(joliet ? &jolietNode_ : &isoNode_);
  flags_ &= ~(joliet ? DWORD(FSE_JOLIETLINKED) : DWORD(FSE_ISOLINKED));
}

// The ISO node goes first because LinkNode gives the Joliet node a twin only when the ISO node is
// already linked. An excluded tree is skipped without counting as a failure.
BOOL CFsEntry::Link(int which) {
  if ((which & FSL_ISO) && !TestFlags(FSE_NOISO)) {
    if (!LinkNode(FALSE)) return 0;
    // A Joliet node linked on its own before now shares the data.
    if (TestFlags(FSE_JOLIETLINKED) && !(which & FSL_JOLIET) && !TestFlags(FSE_NOJOLIET) &&
        !(jolietNode_.flags & FTE_TWIN)) {
      if (!LinkNode(TRUE)) return 0;
    }
  }
  if ((which & FSL_JOLIET) && !TestFlags(FSE_NOJOLIET)) {
    if (!LinkNode(TRUE)) return 0;
  }
  unlinked_ = !TestFlags(FSE_ISOLINKED | FSE_JOLIETLINKED);
  return 1;
}

void CFsEntry::Unlink(int which) {
  if (TestFlags(FSE_ISOLINKED) && (which & FSU_ISO)) {
    const bool keepJoliet = TestFlags(FSE_JOLIETLINKED) && !(which & FSU_JOLIET);
    if (IsDirectory()) {
      // A folder's Joliet node stays where it is (taking it out would take its contents with it); it
      // only stops naming the ISO 9660 node as its twin.
      UnlinkNode(FALSE);
      if (keepJoliet) {
        jolietNode_.twin = nullptr;
        jolietNode_.flags &= ~DWORD(FTE_TWIN);
        IsoFmtUpdateNode(&jolietNode_);
      }
    } else {
      // A Joliet node sharing this node's data goes out first and comes back on its own.
      if (TestFlags(FSE_JOLIETLINKED)) UnlinkNode(TRUE);
      UnlinkNode(FALSE);
      // The ISO linked flag is already clear here, so LinkNode drops the twin and the Joliet node
      // carries the data itself.
      if (keepJoliet) LinkNode(TRUE);
    }
  }
  // A file leaving both trees has already lost its Joliet flag above, so its node is not taken out
  // twice; this serves folders and requests for Joliet alone.
  if (TestFlags(FSE_JOLIETLINKED) && (which & FSU_JOLIET)) UnlinkNode(TRUE);
  unlinked_ = !TestFlags(FSE_ISOLINKED | FSE_JOLIETLINKED);
}

void CFsEntry::CopyFindData(const FsFindData& data) {
  sourceAttributes_ = data.attributes;
  source_.lastWrite = data.lastWrite;
  source_.longName = data.longName;
  // An empty short name is not stored, which spares most such entries the Origin allocation.
  if (!data.shortName.empty()) OriginData().shortName = data.shortName;
}

CFsEntry::Origin& CFsEntry::OriginData() {
  if (!origin_) origin_ = std::make_unique<Origin>();
  return *origin_;
}

// Never returns null: without an Origin the caller gets a zeroed record of full size, so reads at
// fixed offsets stay in bounds.
const BYTE* CFsEntry::PrevRecord() const {
  static const BYTE kNone[kPrevSessionRecordBytes] = {};
  return origin_ ? origin_->prevRecord : kNone;
}

const std::vector<BYTE>& CFsEntry::GetSystemUse(BOOL joliet) const {
  static const std::vector<BYTE> kNone;
  if (!origin_) return kNone;
  return joliet ? origin_->jolietSystemUse : origin_->isoSystemUse;
}

void CFsEntry::SetIsoSystemUse(std::vector<BYTE> bytes) {
  OriginData().isoSystemUse = std::move(bytes);
  // The node borrows the vector's buffer and does not copy it. Any change to the stored bytes must
  // go through this setter, or the node would keep a stale pointer or length.
  const std::vector<BYTE>& stored = origin_->isoSystemUse;
  isoNode_.systemUse = stored.empty() ? nullptr : stored.data();
  isoNode_.systemUseLength = stored.size();
}

const std::vector<BYTE>& CFsEntry::GetSelfSystemUse() const {
  static const std::vector<BYTE> kNone;
  return origin_ ? origin_->selfSystemUse : kNone;
}

void CFsEntry::SetSelfSystemUse(std::vector<BYTE> bytes) {
  // Empty bytes clear an existing value but do not allocate an Origin just to hold nothing.
  // SetRockRidgeName follows the same rule.
  if (!bytes.empty() || origin_) OriginData().selfSystemUse = std::move(bytes);
}

const CString& CFsEntry::GetRockRidgeName() const {
  static const CString kNone;
  return origin_ ? origin_->rockRidgeName : kNone;
}

void CFsEntry::SetRockRidgeName(const CString& name) {
  if (!name.empty() || origin_) OriginData().rockRidgeName = name;
}

// The Rock Ridge name wins over the Joliet name; an entry with neither gives an empty string.
CString CFsEntry::GetWholeDiscName() const {
  if (!GetRockRidgeName().empty()) return GetRockRidgeName();
  return TestFlags(FSE_NOJOLIET) ? CString() : GetJolietName();
}

const std::vector<DWORD>& CFsEntry::GetExtents() const {
  static const std::vector<DWORD> kNone;
  return origin_ ? origin_->extents : kNone;
}

const BYTE* CFsEntry::GetPrevSessionInfo() const { return TestFlags(FSE_PREVSESSION) ? PrevRecord() : nullptr; }

const BYTE* CFsEntry::GetHfsInfo() const {
  return origin_ && origin_->hfsInfo ? reinterpret_cast<const BYTE*>(&*origin_->hfsInfo) : nullptr;
}

CString CFsEntry::GetSourceName(BOOL shortName) const {
  if (TestFlags(FSE_PREVSESSION)) return GetIsoNameOem();
  if (TestFlags(FSE_HFSFILE) && origin_ && origin_->hfsInfo)
    return MacRomanToAnsi(origin_->hfsInfo->name, sizeof origin_->hfsInfo->name);
  if (shortName && origin_ && !origin_->shortName.empty()) return origin_->shortName;
  return source_.longName;
}

// The first matching source decides, so a disk file's write time outranks any record. FALSE means
// that no date is known.
BOOL CFsEntry::GetSourceDate(FsDateTime& out) const {
  if (TestFlags(FSE_DISKSOURCE)) {
    out = LocalFromUnix(UnixFromFileTime(source_.lastWrite));
    return TRUE;
  }
  if (TestFlags(FSE_HFSFILE) && origin_ && origin_->hfsInfo) {
    // The catalog's modification date counts local seconds from 1904-01-01.
    out = FsDateTime::FromSerial(static_cast<long long>(origin_->hfsInfo->modDate) - kMacEpochToUnix);
    return TRUE;
  }
  if (TestFlags(FSE_PREVSESSION)) {
    out = LocalFromNodeDate(PrevRecord() + 18);
    return TRUE;
  }
  if (TestFlags(FSE_FROMRECORD)) return GetDate(out, FALSE);
  return FALSE;
}

// Adds a further extent to a file stored in several pieces. The list holds start and size in
// pairs: a file at 100 with 2048 bytes, joined by 500 bytes at 200, gives {100, 2048, 200, 500}
// and a length of 2548.
void CFsEntry::JoinNextExtent(DWORD start, DWORD size, BOOL bothNodes, BOOL listIt) {
  if (listIt) {
    std::vector<DWORD>& extents = OriginData().extents;
    // The first extent exists only in the node until now, so it must be copied before the length
    // below grows to the sum.
    if (extents.empty()) {
      const FileTreeEntry& first = bothNodes ? isoNode_ : jolietNode_;
      extents = {first.start, DWORD(FteLength(&first))};
    }
    extents.insert(extents.end(), {start, size});
  }
  FteSetLength(&jolietNode_, FteLength(&jolietNode_) + size);
  if (bothNodes) FteSetLength(&isoNode_, FteLength(&isoNode_) + size);
  UpdateNodes();
}

// A previous-session file's length is its ISO node's (the sum of its extents), a folder's its record's.
ULONGLONG CFsEntry::PrevSessionSize() const {
  return (isoNode_.flags & FTE_DIRECTORY) ? Le32(PrevRecord() + 10) : FteLength(&isoNode_);
}

// Counts only what is in the volume: an entry linked in neither tree gives 0, whereas GetSize64
// reads the Joliet node's length whether it is linked or not.
ULONGLONG CFsEntry::GetLinkedSize64() const {
  if (TestFlags(FSE_PREVSESSION)) return PrevSessionSize();
  if (TestFlags(FSE_ISOLINKED)) return FteLength(&isoNode_);
  if (TestFlags(FSE_JOLIETLINKED)) return FteLength(&jolietNode_);
  return 0;
}

ULONGLONG CFsEntry::GetSize64() const {
  if (TestFlags(FSE_PREVSESSION)) return PrevSessionSize();
  return FteLength(&jolietNode_);
}

// The letters come in a fixed order, so a hidden folder gives "HD".
CString CFsEntry::GetAttributeText(BOOL joliet) const {
  DWORD f = joliet ? jolietNode_.flags : isoNode_.flags;
  CString out;
  if (f & FTE_HIDDEN) out += 'H';
  if (f & FTE_DIRECTORY) out += 'D';
  if (f & FTE_FIXED) out += 'P';
  if (f & FTE_SLOWSOURCE) out += 'C';
  return out;
}

void CFsEntry::GetRawDate(BYTE out[6], BOOL joliet) const {
  const FileTreeEntry& n = joliet ? jolietNode_ : isoNode_;
  for (int i = 0; i < 6; ++i) out[i] = n.date[i];
}

BOOL CFsEntry::GetDate(FsDateTime& out, BOOL joliet) const {
  out = LocalFromNodeDate(joliet ? jolietNode_.date : isoNode_.date);
  return out.valid;
}

// The date-set flag is raised only when a byte differs, so writing back the same date does not
// mark it as changed.
void CFsEntry::SetRawDate(const BYTE date[6], BOOL joliet) {
  FileTreeEntry& n = joliet ? jolietNode_ : isoNode_;
  bool changed = false;
  for (int i = 0; i < 6; ++i) {
    if (n.date[i] != date[i]) changed = true;
    n.date[i] = date[i];
  }
  if (changed) flags_ |= joliet ? FSE_JOLIETDATESET : FSE_ISODATESET;
}

BOOL CFsEntry::IsHidden(BOOL joliet) const {
  return ((joliet ? jolietNode_.flags : isoNode_.flags) & FTE_HIDDEN) != 0;
}

void CFsEntry::SetHidden(BOOL hidden, BOOL joliet) {
  FileTreeEntry& n = joliet ? jolietNode_ : isoNode_;
  DWORD before = n.flags;
  if (hidden)
    n.flags |= FTE_HIDDEN;
  else
    n.flags &= ~DWORD(FTE_HIDDEN);
  // One flag serves both trees, and it records that the hidden state was changed, not what it now
  // is.
  if (before != n.flags) flags_ |= FSE_HIDDENSET;
}

// Returns whether any bit of the mask was set before, not whether all were. ClearFlags does the
// same.
BOOL CFsEntry::SetFlags(DWORD mask) {
  BOOL was = (flags_ & mask) != 0;
  flags_ |= mask;
  return was;
}

BOOL CFsEntry::ClearFlags(DWORD mask) {
  BOOL was = (flags_ & mask) != 0;
  flags_ &= ~mask;
  return was;
}

namespace {
// The entries from the entry up to (and with) the first that has no parent (withRoot) or none, or up to the
// top entry; the walk has no recursion.
std::vector<const CFsEntry*> Chain(const CFsEntry* entry, const CFsEntry* top, bool withRoot) {
  std::vector<const CFsEntry*> chain;
  for (const CFsEntry* e = entry; e; e = e->GetParent()) {
    // This test comes before the one for the top, so without withRoot a parentless entry is left
    // out even when it is the top itself.
    if (!e->GetParent() && !withRoot) break;
    chain.push_back(e);
    if (e == top) break;
  }
  return chain;
}

// Names joined with backslashes from the top of the chain down; always: a backslash between every two
// names, else only after a text that is not empty.
template <typename Name>
CString Joined(const std::vector<const CFsEntry*>& chain, bool always, Name name) {
  CString out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // For the names "", "A", "B" the result is "\A\B" with always and "A\B" without it.
    if (it != chain.rbegin() && (always || !out.empty())) out += '\\';
    out += name(*it);
  }
  return out;
}

CString IsoName(const CFsEntry* e) { return e->GetIsoName(); }
CString JolietName(const CFsEntry* e) { return e->GetJolietName(); }
}  // namespace

void CFsEntry::GetIsoPath(CString& out) const { out = Joined(Chain(this, nullptr, false), true, IsoName); }

// The root's own name is included, and an unnamed root leaves no leading backslash.
void CFsEntry::GetJolietPath(CString& out) const { out = Joined(Chain(this, nullptr, true), false, JolietName); }

// The ancestor's name is part of the path, unless the ancestor is the root.
void CFsEntry::GetIsoPathFrom(CString& out, const CFsEntry* ancestor) const {
  out = Joined(Chain(this, ancestor, false), false, IsoName);
}

void CFsEntry::GetJolietPathFrom(CString& out, const CFsEntry* ancestor) const {
  out = Joined(Chain(this, ancestor, false), false, JolietName);
}

namespace {
thread_local bool g_namesGiven = false;
}  // namespace

// While the scope lives, SetupNodes on this thread keeps the names an entry already has instead of
// deriving them from the source.
NamesGivenScope::NamesGivenScope() : previous_(g_namesGiven) { g_namesGiven = true; }
NamesGivenScope::~NamesGivenScope() { g_namesGiven = previous_; }

// Expects the source name, attributes and write time to be filled in already, as CopyFindData
// does. FSE_DISKSOURCE makes GetSourceDate answer from that write time.
void CFsEntry::SetupNodes() {
  flags_ |= FSE_DISKSOURCE;
  if (!source_.longName.empty() && !g_namesGiven) {
    SetName(source_.longName.c_str(), TRUE);
    SetName(IsoNameFromSource(source_.longName.c_str(), origin_ ? origin_->shortName.c_str() : "", IsDirectory()).c_str(),
            FALSE);
  }
  isoNode_.parent = nullptr;
  isoNode_.name = isoName_.Get();
  jolietNode_.name = jolietName_.Get();
  isoNode_.dataOwner = this;
  jolietNode_.dataOwner = this;
  const bool hidden = (sourceAttributes_ & FILE_ATTRIBUTE_HIDDEN) != 0;
  BYTE date[sizeof isoNode_.date];
  NodeDateFromUnix(UnixFromFileTime(source_.lastWrite), date);
  // Writes the nodes directly and not through SetHidden or SetRawDate, so values taken from the
  // source do not raise the flags that mark a changed date or hidden state.
  for (FileTreeEntry* n : {&isoNode_, &jolietNode_}) {
    if (hidden)
      n->flags |= FTE_HIDDEN;
    else
      n->flags &= ~DWORD(FTE_HIDDEN);
    std::memcpy(n->date, date, sizeof date);
  }
  jolietNode_.flags |= FTE_JOLIET;
  ShareJolietData();
}
