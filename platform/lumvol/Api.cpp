// The formatter's calls: volume set-up, options, linking nodes and the boot image.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "CodePage850.h"
#include "Unicode.h"
#include "VolumeState.h"
#include "WriteAsLaidOut.h"

namespace lumvol {

namespace {
// The one volume all calls work on; null before IsoFmtInit() and after IsoFmtReset().
std::unique_ptr<State> g_state;

// Adds at the tail, so the placement list keeps the order in which nodes were linked, across both
// trees.
void AppendToPlacement(VOLREC& vol, FileTreeEntry* node) {
  node->next = nullptr;
  node->previous = vol.lastPlaced;
  if (vol.lastPlaced)
    vol.lastPlaced->next = node;
  else
    vol.firstPlaced = node;
  vol.lastPlaced = node;
}

// The comparisons with firstPlaced and lastPlaced matter for a node that is not in the list: both
// its pointers are null, and without them it would empty the list.
void RemoveFromPlacement(VOLREC& vol, FileTreeEntry* node) {
  if (node->previous)
    node->previous->next = node->next;
  else if (vol.firstPlaced == node)
    vol.firstPlaced = node->next;
  if (node->next)
    node->next->previous = node->previous;
  else if (vol.lastPlaced == node)
    vol.lastPlaced = node->previous;
  node->next = node->previous = nullptr;
}

bool IsRoot(const State& st, const FileTreeEntry* n) { return n == &st.isoRoot || n == &st.jolietRoot; }

// Checks, then links the node into its parent's list, the placement list and the set of linked
// nodes. A refused node must leave no trace in the set, or a later attempt would get ISOL_ALREADY.
WORD Link(FileTreeEntry* parent, FileTreeEntry* node, bool folder) {
  State* st = Volume();
  if (!st) return ISOL_NO_VOLUME;
  if (!node || IsRoot(*st, node) || node == st->bootNode.get()) return ISOL_BAD_PARENT;
  // Into the set at once (one look-up where asking first and adding after took two); out again when the
  // parent refuses it.
  if (!st->linked.Insert(node)) return ISOL_ALREADY;
  const auto refused = [st, node] {
    st->linked.Erase(node);
    return WORD(ISOL_BAD_PARENT);
  };
  // The node's own flag picks the tree, so the caller has to set FTE_JOLIET before linking.
  const bool joliet = (node->flags & FTE_JOLIET) != 0;
  if (!parent) parent = joliet ? &st->jolietRoot : &st->isoRoot;
  // Remembers the last parent per tree, which saves the map look-up when many nodes go into one
  // folder in a row.
  State::LastFolder& last = st->lastFolder[joliet ? 1 : 0];
  if (last.folder != parent) {
    auto it = st->children.find(parent);
    // Only the roots and linked folders have an entry in `children`, so a file or an unlinked
    // folder is refused as parent here.
    if (it == st->children.end()) return refused();
    last = {parent, &it->second};  // a map's values stay where they are as it grows
  }
  // A parent from the other tree may already sit in the cache slot by now. Folder and list still
  // match there, so the next such attempt is refused here as well.
  if (((parent->flags & FTE_JOLIET) != 0) != joliet) return refused();
  if (folder)
    node->flags |= FTE_DIRECTORY;
  else
    node->flags &= ~DWORD(FTE_DIRECTORY);
  node->parent = parent;
  last.children->Add(node);
  // Makes an empty list, and with it the node becomes acceptable as a parent.
  if (folder) st->children[node];
  SetLinkRecord(node, ++st->linkSerial, folder);
  AppendToPlacement(st->vol, node);
  st->layout.valid = false;
  return ISOL_OK;
}

// Takes one node out of the placement list and the set of linked nodes.
void TakeOut(State& st, FileTreeEntry* node) {
  // Leaves the parent's child list alone; that is up to the caller, which either removes the node
  // from it or drops the whole list.
  RemoveFromPlacement(st.vol, node);
  node->parent = nullptr;
  st.linked.Erase(node);
}

// Takes the node and everything below it out of the trees, without recursion. Only the node itself leaves
// its parent's list; the lists below it go whole. A folder's files go as its list is read; only folders wait
// their turn.
void UnlinkRecursive(State& st, FileTreeEntry* node) {
  if (node->parent) {
    auto p = st.children.find(node->parent);
    if (p != st.children.end()) p->second.Remove(node);
  }
  // Goes by how the node was linked, not by FTE_DIRECTORY, a flag the caller can change
  // afterwards.
  if (!(node->linkFolder & kLinkedFolder)) {  // a file: nothing below it
    TakeOut(st, node);
    return;
  }
  // For a folder A holding file x and folder B, which holds y, the order is x, A, y, B.
  std::vector<FileTreeEntry*> folders{node};
  while (!folders.empty()) {
    FileTreeEntry* n = folders.back();
    folders.pop_back();
    if (auto kids = st.children.find(n); kids != st.children.end()) {
      for (FileTreeEntry* kid : kids->second.Slots()) {
        // A removed child can leave an empty slot behind.
        if (!kid) continue;
        if (kid->linkFolder & kLinkedFolder)
          folders.push_back(kid);
        else
          TakeOut(st, kid);
      }
      st.children.erase(kids);
      // The cache points at lists inside the map, and one of them may be the list just erased.
      st.lastFolder[0] = st.lastFolder[1] = {};
    }
    TakeOut(st, n);
  }
  // A Joliet node that shares a removed node's data keeps a pointer to it; it no longer places data of its
  // own.
}

// Resets a root to an unnamed folder. The 7-byte node date takes the first six bytes of the volume
// date and its last one, skipping byte 6.
void InitRoot(FileTreeEntry& root, bool joliet, const BYTE date[8]) {
  root = FileTreeEntry{};
  // Two zero bytes end the name for one-byte and two-byte characters alike; static, because the
  // node keeps only the pointer.
  static const char kEmpty[2] = {0, 0};
  root.name = kEmpty;
  root.flags = FTE_DIRECTORY | (joliet ? DWORD(FTE_JOLIET) : DWORD(0));
  std::memcpy(root.date, date, 6);
  root.date[6] = date[7];
}
}  // namespace

// The pointer is borrowed: IsoFmtReset() or another successful IsoFmtInit() ends its life.
State* Volume() { return g_state.get(); }

}  // namespace lumvol

using namespace lumvol;

extern "C" {

int IsoFmtInit(WORD blockSize, int) {
  // A refused block size leaves an earlier volume as it was; 0 stands for the default.
  if (blockSize != 0 && blockSize != kBlock) return 1;
  g_state = std::make_unique<State>();
  State& st = *g_state;
  st.vol.blockSize = kBlock;
  st.vol.fastWindow = 0x7FFFFFFF;
  st.vol.fastMaxFile = 0x7FFFFFFF;
  st.vol.checkLevel = 1;
  st.vol.checkNames = 0;
  BYTE date[8] = {70, 1, 1, 0, 0, 0, 0, 0};
  std::memcpy(st.vol.creationDate, date, 8);
  std::memcpy(st.vol.modificationDate, date, 8);
  InitRoot(st.isoRoot, false, date);
  InitRoot(st.jolietRoot, true, date);
  st.vol.isoRoot = &st.isoRoot;
  st.vol.jolietRoot = &st.jolietRoot;
  // Gives both roots a child list, without which Link() would refuse them as parents.
  st.children[&st.isoRoot];
  st.children[&st.jolietRoot];
  std::strcpy(st.vol.volumeId, "CDROM");
  std::u16string j = u"CDROM";
  std::copy(j.begin(), j.end(), st.vol.jVolumeId);
  return 0;
}

void IsoFmtReset() { g_state.reset(); }

// Hands out pointers into the state, valid until it is reset or made anew. Either argument may be
// null; without a volume the results are null and the return value is 1.
int IsoFmtGetVolume(VOLREC** volume, VIOLATION** violations) {
  State* st = Volume();
  if (volume) *volume = st ? &st->vol : nullptr;
  if (violations) *violations = st ? &st->head : nullptr;
  return st ? 0 : 1;
}

void IsoFmtSetFileAccess(const IsoCallbacks* callbacks) {
  State* st = Volume();
  if (!st) return;
  st->haveCallbacks = callbacks != nullptr;
  // Copies the structure, so the caller need not keep it; null clears the callbacks.
  st->callbacks = callbacks ? *callbacks : IsoCallbacks{};
}

int IsoFmtGetResult() {
  State* st = Volume();
  return st && st->result ? 1 : 0;
}

void IsoFmtClearResult() {
  // Sets the result to true, so IsoFmtGetResult() returns 1 until a write fails.
  if (State* st = Volume()) st->result = true;
}

void IsoFmtSetSessionStart(DWORD firstBlock) {
  if (State* st = Volume()) {
    st->vol.sessionStart = firstBlock;
    st->layout.valid = false;
  }
}

void IsoFmtSetOption(WORD option, DWORD value) {
  if (State* st = Volume()) st->options[option] = value;
}

void IsoFmtSetVolumeLabel(const char* label, int alsoJoliet) {
  State* st = Volume();
  if (!st || !label) return;
  // UTF-8, up to 16 characters: code page 850 for ISO 9660, UCS-2 for Joliet; a character either cannot
  // hold becomes "_".
  constexpr size_t kMaxLabel = 16;
  // 16 characters take at most 64 bytes in UTF-8, so no more of the label is looked at.
  const size_t bytes = strnlen(label, 4 * kMaxLabel);
  std::string iso;
  std::u16string joliet;
  for (size_t i = 0; i < bytes && joliet.size() < kMaxLabel;) {
    const char32_t c = NextUtf8(label, bytes, i);
    // Both strings grow by one element per character and so share the limit of 16. A character
    // above U+FFFF becomes "_" in each.
    const uint8_t b = c == 0xFFFD ? 0 : UnicodeToCp850(c);
    iso.push_back(b ? char(b) : '_');
    joliet.push_back(c < 0x10000 && c != 0xFFFD ? char16_t(c) : u'_');
  }
  // Clears the whole field first, so a shorter label leaves no tail of a longer one.
  std::memset(st->vol.volumeId, 0, sizeof st->vol.volumeId);
  std::memcpy(st->vol.volumeId, iso.data(), iso.size());
  if (alsoJoliet) {
    std::memset(st->vol.jVolumeId, 0, sizeof st->vol.jVolumeId);
    std::copy(joliet.begin(), joliet.end(), st->vol.jVolumeId);
  }
}

void IsoFmtEnableJoliet(BYTE on) {
  if (State* st = Volume()) {
    st->joliet = on != 0;
    st->layout.valid = false;
  }
}

void IsoFmtSetFastWindow(int speedFactor) {
  if (State* st = Volume()) {
    st->speedFactor = speedFactor;
    // Factor 0 puts the window back to its maximum; for other factors fastWindow is left alone
    // here.
    if (speedFactor == 0) st->vol.fastWindow = 0x7FFFFFFF;
    st->layout.valid = false;
  }
}

void IsoFmtEnableUdf(BOOL on) {
  if (State* st = Volume()) {
    st->udf = on != 0;
    st->layout.valid = false;
  }
}

void IsoFmtSetRockRidge(RockRidgeSource source) {
  if (State* st = Volume()) {
    st->rockRidge = source;
    st->layout.valid = false;
  }
}

void IsoFmtSetExtentSource(ExtentSource source) {
  if (State* st = Volume()) {
    st->extents = source;
    st->layout.valid = false;
  }
}

void IsoFmtSetSelfSystemUseSource(SelfSystemUseSource source) {
  if (State* st = Volume()) st->selfSystemUse = source;
}

int IsoFmtLayout() {
  State* st = Volume();
  if (!st) return 1;
  return RunLayout(*st);
}

DWORD IsoFmtFixedFilesContinued() {
  State* st = Volume();
  // The count belongs to a layout, so it reads as 0 once a change has made that layout stale.
  return st && st->layout.valid ? DWORD(st->layout.iso.fixedFilesContinued) : 0;
}

WORD IsoFmtLinkFile(FileTreeEntry* parent, FileTreeEntry* node) { return Link(parent, node, false); }
WORD IsoFmtLinkDir(FileTreeEntry* parent, FileTreeEntry* node) { return Link(parent, node, true); }

void IsoFmtUnlinkNode(FileTreeEntry* node) {
  State* st = Volume();
  // The roots are never in the set, so they cannot be unlinked, and a second call for the same
  // node does nothing.
  if (!st || !node || !st->linked.Contains(node)) return;
  UnlinkRecursive(*st, node);
  st->layout.valid = false;
}

// A null folder means the ISO root, never the Joliet one. Null comes back for an unknown folder
// and past the last child, so a caller can count up until it gets null.
FileTreeEntry* IsoFmtGetChild(FileTreeEntry* folder, DWORD index) {
  State* st = Volume();
  if (!st) return nullptr;
  auto it = st->children.find(folder ? folder : &st->isoRoot);
  if (it == st->children.end()) return nullptr;
  // Closing the gaps shifts positions: after child 0 is unlinked, the former child 1 answers to
  // index 0.
  it->second.Compact();  // read by position
  if (index >= it->second.Size()) return nullptr;
  return it->second.Slots()[index];
}

void IsoFmtUpdateNode(FileTreeEntry* node) {
  // Names, sizes and flags are read afresh at every layout; only the layout goes stale.
  State* st = Volume();
  if (!st || !node) return;
  // A linked node cannot change between file and folder: the directory flag is put back to what it
  // was linked as.
  if (st->linked.Contains(node)) {
    if (node->linkFolder & kLinkedFolder)
      node->flags |= FTE_DIRECTORY;
    else
      node->flags &= ~DWORD(FTE_DIRECTORY);
  }
  st->layout.valid = false;
}

int IsoFmtWriteVolume(int rawMode) {
  State* st = Volume();
  if (!st) return ISOW_INTERNAL;
  int r = RunWrite(*st, rawMode != 0);
  // Each write replaces the result of the one before, and anything but ISOW_OK counts as failure.
  st->result = r == ISOW_OK;
  return r;
}

int IsoFmtWriteVolumeAsLaidOut(int rawMode) {
  State* st = Volume();
  if (!st) return ISOW_INTERNAL;
  int r = RunWrite(*st, rawMode != 0, true);
  st->result = r == ISOW_OK;
  return r;
}

void IsoFmtSetBootCatalog(BYTE platform, const char* idString) {
  State* st = Volume();
  if (!st) return;
  st->boot.catalog = true;
  st->boot.platform = platform;
  std::memset(st->boot.id, 0, sizeof st->boot.id);
  // Copies at most 24 bytes into the zeroed field; a shorter id stays padded with zeros, and a
  // null one leaves it all zero.
  if (idString) std::memcpy(st->boot.id, idString, strnlen(idString, 24));
  st->layout.valid = false;
}

int IsoFmtAddBootImage(DWORD imageBytes, DWORD, DWORD, const BOOTENTRY* entry, int) {
  State* st = Volume();
  if (!st || !entry) return 1;
  // There is one boot image at most. Dropping the old one also clears boot.catalog.
  if (st->bootNode) IsoFmtRemoveBootImage(st->bootNode.get());
  st->boot.entry = *entry;
  st->bootNode = std::make_unique<FileTreeEntry>();
  // Static, because the node keeps only the pointer to its name.
  static const char kBootName[] = "BOOT.IMG";
  st->bootNode->name = kBootName;
  FteSetLength(st->bootNode.get(), imageBytes);
  CopyVolumeDate(st->vol, st->bootNode->date);
  st->vol.bootNode = st->bootNode.get();
  st->layout.valid = false;
  return 0;
}

void IsoFmtRemoveBootImage(FileTreeEntry* bootNode) {
  State* st = Volume();
  // Only the current boot node is accepted, so a stale or foreign pointer changes nothing.
  if (!st || !bootNode || bootNode != st->bootNode.get()) return;
  // This frees the node, and the caller's pointer to it is dead from here on.
  st->bootNode.reset();
  st->vol.bootNode = nullptr;
  st->boot.catalog = false;
  st->layout.valid = false;
}

}  // extern "C"
