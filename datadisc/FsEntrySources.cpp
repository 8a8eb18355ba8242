// Entries of other origins than the disk: the previous session's directory records, HFS volumes and
// plug-in node records. Every length taken from a record is checked against the bytes at hand.
#include <algorithm>
#include <cstring>

#include "FsEntry.h"
#include "NameRules.h"
#include "Unicode.h"

namespace {
constexpr size_t kDirRecordFixed = 33;  // bytes before the name

// Put together byte by byte, so the record may start at an odd address and the machine's byte
// order does not matter: bytes 10 27 00 00 (hex) give 0x2710, which is 10000.
DWORD SourceLe32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

}  // namespace

// Gives the record's own length once its bytes are known to hold together, or 0 for a record not
// to be used. The least accepted is 34: the fixed part and one more byte. The readers of names and
// system-use bytes below do no checks of their own on the name length, so this has to run before
// them.
size_t FsDirRecordLength(const BYTE* record, size_t size) {
  if (!record || size < kDirRecordFixed + 1) return 0;
  size_t length = record[0];
  if (length < kDirRecordFixed + 1 || length > size) return 0;
  // The name must end inside the record: with a record length of 40, a name of 7 bytes fits (33 +
  // 7) and one of 8 is refused.
  if (kDirRecordFixed + record[32] > length) return 0;
  return length;
}

namespace {

// The system-use bytes: from the end of the name (plus the padding byte after a name of even length)
// to the end of the record.
std::vector<BYTE> SystemUseOf(const BYTE* record, size_t length) {
  size_t nameLength = record[32];
  // The bytes start at an even offset: a name of 11 gives 33 + 11 = 44, a name of 12 gives 33 + 12
  // + 1 = 46.
  size_t from = kDirRecordFixed + nameLength + ((nameLength & 1) ? 0 : 1);
  // A name of even length may fill the record with no padding byte behind it; then from is one
  // past length (name 8, length 41: from is 42), hence the test for more than equality.
  if (from >= length) return {};
  return std::vector<BYTE>(record + from, record + length);
}

// The node only borrows the bytes. The vector has to live as long as the node and must not change
// without a new call here, which is why callers pass the vectors kept in Origin and never a
// temporary.
void PointSystemUse(FileTreeEntry& node, const std::vector<BYTE>& bytes) {
  node.systemUse = bytes.empty() ? nullptr : bytes.data();
  node.systemUseLength = bytes.size();
}

// Flags are only added here. A node that had FTE_HIDDEN keeps it even when the new record is not
// hidden, so a caller that reuses a node clears the bit first.
void FixedFromRecord(FileTreeEntry& node, const BYTE* record) {
  node.flags |= FTE_FIXED;
  if (record[25] & 1) node.flags |= FTE_HIDDEN;
  node.start = SourceLe32(record + 2);
  FteSetLength(&node, SourceLe32(record + 10));
  std::memcpy(node.date, record + 18, 7);
}

// The record's name as UTF-16 (Joliet record: big-endian pairs) with the version suffix cut.
WString RecordNameWide(const BYTE* record, WORD* version) {
  // The length byte counts bytes, two to a unit; an odd last byte is dropped, so 5 bytes give 2
  // units.
  size_t n = record[32] / 2;
  WString name(n, u'\0');
  for (size_t i = 0; i < n; ++i) name[i] = char16_t(record[33 + 2 * i] << 8 | record[34 + 2 * i]);
  name.push_back(0);
  WORD v = ParseVersionW(name.data());
  if (version) *version = v;
  // Shrinks the text to its first zero, which drops both the cut suffix and the terminator added
  // above for ParseVersionW.
  name.resize(std::char_traits<char16_t>::length(name.c_str()));
  return name;
}

// A node record's name is read at most this far (no record's identifier holds more); longer ones are cut.
constexpr size_t kMaxRecordNameUnits = 255;

CString RecordNameOem(const BYTE* record) {
  CString name(reinterpret_cast<const char*>(record + 33), record[32]);
  name.resize(std::strlen(name.c_str()));  // a name holding a zero byte ends there
  ParseVersion(name.data());
  name.resize(std::strlen(name.c_str()));
  return name;
}
}  // namespace

// The parent indexes entries by name, so the entry is taken out while it still has the old name
// and put back under the new one. Changing the name between other calls would leave the index
// counting a name that is gone.
void CFsEntry::StoreOemName(const char* oem, size_t n) {
  const bool reindex = indexed_ && parent_;
  if (reindex) parent_->Index(this, -1);
  bool onHeap = false;
  isoName_.Set(oem, n, &onHeap);
  if (onHeap) flags_ |= FSE_ISONAMEHEAP;
  // Set may have put the text in another place, so the node's pointer is taken anew after each
  // change.
  isoNode_.name = isoName_.Get();
  if (reindex) parent_->Index(this, +1);
}

// Stores at most n units, ending earlier at a zero unit; maxUnits of 0 sets no limit. Parent's
// index and node pointer are kept in step as in StoreOemName, and the result is that of Set.
bool CFsEntry::StoreJolietName(const char16_t* name, size_t n, size_t maxUnits) {
  const bool reindex = indexed_ && parent_;
  if (reindex) parent_->Index(this, -1);
  bool onHeap = false;
  // Names of records and plug-ins may hold surrogate pairs; a name without any is stored as it is.
  size_t plain = 0;
  while (plain < n && name[plain] && (name[plain] < 0xD800 || name[plain] > 0xDFFF)) ++plain;
  // The scan above stops at a surrogate, a zero unit or n, and only the first of these needs the
  // conversion. Should that give nothing, the units before the surrogate are stored.
  WString ucs2;
  if (plain < n && name[plain]) ucs2 = lumvol::ToUcs2(name, n);
  const char16_t* units = ucs2.empty() ? name : ucs2.data();
  size_t keep = ucs2.empty() ? plain : ucs2.size();
  if (maxUnits && keep > maxUnits) {
    keep = maxUnits;
    // With maxUnits 64 and the first half of a pair as the 64th unit, 63 units are kept.
    if (units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;  // never half a surrogate pair
  }
  const bool ok = jolietName_.Set(units, keep, &onHeap);
  if (onHeap) flags_ |= FSE_JOLIETNAMEHEAP;
  jolietNode_.name = jolietName_.Get();
  if (reindex) parent_->Index(this, +1);
  return ok;
}

// An unusable record still leaves a defined entry: marked as from the previous session, with both
// sides barred. Otherwise one record fills both nodes, and the name in the form the record lacks
// is converted from the one it has. The ISO name is stored in either case, the Joliet one only on
// wantJoliet.
void CFsEntry::InitFromDirRecord(const BYTE* record, size_t size, BOOL wantJoliet, int bits) {
  size_t length = FsDirRecordLength(record, size);
  flags_ |= FSE_PREVSESSION;
  if (!length) {
    flags_ |= FSE_NOISO | FSE_NOJOLIET;
    return;
  }
  const bool utf16 = (bits & FSR_UTF16) != 0;
  if (utf16) {
    WString wide = RecordNameWide(record, nullptr);
    if (wantJoliet) StoreJolietName(wide.data(), wide.size(), 0);
    CString oem = AnsiToOem(WideToAnsi(wide));
    StoreOemName(oem.data(), oem.size());
  } else {
    CString oem = RecordNameOem(record);
    StoreOemName(oem.data(), oem.size());
    if (wantJoliet) {
      WString wide = AnsiToWide(OemToAnsi(oem.c_str()));
      StoreJolietName(wide.data(), wide.size());
    }
  }
  if (!(bits & FSR_ISO)) flags_ |= FSE_NOISO;
  if (!(bits & FSR_JOLIET)) flags_ |= FSE_NOJOLIET;
  Origin& origin = OriginData();
  std::memcpy(origin.prevRecord, record, kPrevSessionRecordBytes);
  FixedFromRecord(isoNode_, record);
  FixedFromRecord(jolietNode_, record);
  jolietNode_.flags |= FTE_JOLIET;
  origin.isoSystemUse = SystemUseOf(record, length);
  // Each node gets a copy of its own, so that UpdateFromJolietRecord can replace the Joliet bytes
  // while the ISO node's pointer stays good.
  origin.jolietSystemUse = origin.isoSystemUse;
  PointSystemUse(isoNode_, origin.isoSystemUse);
  PointSystemUse(jolietNode_, origin.jolietSystemUse);
  ShareJolietData();
}

// Goes from the node through its owner to the entry. The extents are kept as pairs of DWORDs, so 6
// stored values make a count of 3. The pointer leads into the entry's own storage, and on null
// count is left unwritten.
const DWORD* PrevSessionExtents(const FileTreeEntry* node, DWORD* count) {
  const auto* entry = node ? static_cast<const CFsEntry*>(node->owner) : nullptr;
  if (!entry || !entry->TestFlags(FSE_PREVSESSION) || entry->GetExtents().empty()) return nullptr;
  *count = DWORD(entry->GetExtents().size() / 2);
  return entry->GetExtents().data();
}

// The bytes belong to the entry. On null, length is left as the caller had it, so the pointer has
// to be tested first.
const BYTE* PrevSessionSelfSystemUse(const FileTreeEntry* node, size_t* length) {
  const auto* entry = node ? static_cast<const CFsEntry*>(node->owner) : nullptr;
  if (!entry || !entry->TestFlags(FSE_PREVSESSION) || entry->GetSelfSystemUse().empty()) return nullptr;
  *length = entry->GetSelfSystemUse().size();
  return entry->GetSelfSystemUse().data();
}

// Replaces the Joliet side alone; the ISO node keeps its name, start and length. An unusable
// record returns 0 before anything is changed. Linking comes last, when name, data and flags are
// complete.
BOOL CFsEntry::UpdateFromJolietRecord(const BYTE* record, size_t size) {
  size_t length = FsDirRecordLength(record, size);
  if (!length) return 0;
  WORD version = 0;
  WString wide = RecordNameWide(record, &version);
  StoreJolietName(wide.data(), wide.size(), 0);
  jolietNode_.version = version;
  // FixedFromRecord can set this bit but not clear it, so the state of the earlier record is
  // removed first.
  jolietNode_.flags &= ~DWORD(FTE_HIDDEN);
  FixedFromRecord(jolietNode_, record);
  Origin& origin = OriginData();
  // There is one prevRecord for both sides: from here on it holds the Joliet record in place of
  // the one stored before.
  std::memcpy(origin.prevRecord, record, kPrevSessionRecordBytes);
  origin.jolietSystemUse = SystemUseOf(record, length);
  PointSystemUse(jolietNode_, origin.jolietSystemUse);
  jolietNode_.twin = &isoNode_;
  jolietNode_.flags |= FTE_JOLIET | FTE_TWIN;
  flags_ &= ~DWORD(FSE_NOJOLIET);
  return Link(FSL_JOLIET);
}

// Both names come from the same ANSI text, and the version suffix is cut from each separately.
// Folders get only the date on their nodes; length and start are set for files.
void CFsEntry::InitFromHfs(const HfsCatalogInfo& info, int linkBits) {
  OriginData().hfsInfo = info;
  flags_ |= FSE_HFSFILE;
  CString name = MacRomanToAnsi(info.name, sizeof info.name);
  WString wide = AnsiToWide(name);
  wide.push_back(0);
  ParseVersionW(wide.data());
  StoreJolietName(wide.data(), std::char_traits<char16_t>::length(wide.c_str()));
  // Held in the code page of ISO 9660 names like every other ISO name (the text's own bytes would be
  // read back as other characters).
  CString iso = AnsiToOem(name);
  ParseVersion(iso.data());
  StoreOemName(iso.c_str(), std::strlen(iso.c_str()));
  if (!(linkBits & FSL_ISO)) flags_ |= FSE_NOISO;
  if (!(linkBits & FSL_JOLIET)) flags_ |= FSE_NOJOLIET;
  for (FileTreeEntry* n : {&isoNode_, &jolietNode_}) {
    if (!info.isFolder) {
      n->flags |= FTE_FIXED;
      FteSetLength(n, info.dataForkLength);
      n->start = 0;
    }
    MacDateToIsoDate(info.modDate, n->date, static_cast<signed char>(LocalGmtQuarterHours()));
  }
  jolietNode_.flags |= FTE_JOLIET;
  if (!TestFlags(FSE_NOISO)) ShareJolietData();
}

// Copies the whole record into the node, then clears the links that came with it, so the node
// starts outside any chain. The name is read as 16-bit units or as bytes by the joliet argument,
// not by the record's flag, so the two must agree. A null record changes nothing.
BOOL CFsEntry::TakeNodeRecord(FileTreeEntry* record, BOOL joliet) {
  if (!record) return 0;
  // A linked node is taken out before it is overwritten: the formatter's links in it would be lost.
  if (TestFlags(joliet ? FSE_JOLIETLINKED : FSE_ISOLINKED)) Unlink(joliet ? FSU_JOLIET : FSU_ISO);
  // Set before the copy, so that the record and the node both name this entry as owner.
  record->owner = this;
  FileTreeEntry& node = joliet ? jolietNode_ : isoNode_;
  node = *record;
  node.next = node.previous = node.parent = nullptr;
  if (joliet) {
    const auto* name = static_cast<const char16_t*>(record->name);
    size_t n = 0;
    while (name && n < kMaxRecordNameUnits && name[n]) ++n;  // StoreJolietName cuts it
    StoreJolietName(name ? name : u"", n);
  } else {
    const auto* name = static_cast<const char*>(record->name);
    size_t n = name ? strnlen(name, kMaxRecordNameUnits) : 0;
    StoreOemName(name ? name : "", n);
  }
  return 1;
}

// One record serves one side, and the other is barred until UpdateIsoFromRecord or
// UpdateJolietFromRecord supplies it. A null record bars both.
void CFsEntry::InitFromNodeRecord(FileTreeEntry* record) {
  flags_ |= FSE_FROMRECORD | FSE_EXTERNAL;
  const BOOL joliet = record && (record->flags & FTE_JOLIET);
  TakeNodeRecord(record, joliet);
  flags_ |= joliet ? FSE_NOISO : FSE_NOJOLIET;
  if (!record) flags_ |= FSE_NOISO | FSE_NOJOLIET;
}

BOOL CFsEntry::UpdateIsoFromRecord(FileTreeEntry* record) {
  if (!TakeNodeRecord(record, FALSE)) return 0;
  flags_ &= ~DWORD(FSE_NOISO);
  return Link(FSL_ISO);
}

BOOL CFsEntry::UpdateJolietFromRecord(FileTreeEntry* record) {
  if (!TakeNodeRecord(record, TRUE)) return 0;
  flags_ &= ~DWORD(FSE_NOJOLIET);
  return Link(FSL_JOLIET);
}

// --- files ---

CFsFileEntry::CFsFileEntry(const BYTE* record, size_t size, CFsDirEntry* parent, BOOL wantJoliet, int bits)
    : CFsEntry(0) {
  Init(parent);
  InitFromDirRecord(record, size, wantJoliet, bits);
  // A file's data is its own on both sides; this is set before Link puts the nodes into the tree.
  isoNode_.dataOwner = jolietNode_.dataOwner = this;
  Link(FSL_ISO | FSL_JOLIET);
}

CFsFileEntry::CFsFileEntry(const HfsCatalogInfo& info, CFsDirEntry* parent, int linkBits) : CFsEntry(0) {
  Init(parent);
  InitFromHfs(info, linkBits);
  isoNode_.dataOwner = jolietNode_.dataOwner = this;
  Link(linkBits);
}

CFsFileEntry::CFsFileEntry(FileTreeEntry* record, CFsDirEntry* parent) : CFsEntry(0) {
  // Sets parent_ without calling Init, and leaves dataOwner as the copied record has it.
  parent_ = parent;
  InitFromNodeRecord(record);
  if (record) Link((record->flags & FTE_JOLIET) ? FSL_JOLIET : FSL_ISO);
}

// --- folders ---

CFsDirEntry::CFsDirEntry(const BYTE* record, size_t size, CFsDirEntry* parent, BOOL wantJoliet, int bits)
    : CFsEntry(1) {
  InitFolder(parent);
  InitFromDirRecord(record, size, wantJoliet, bits);
  // Joins the parent only now that the names are stored.
  InsertInParent();
  isoNode_.flags |= FTE_DIRECTORY;
  jolietNode_.flags |= FTE_DIRECTORY;
  // bits may also carry FSR_UTF16, which is no side to link, so it is masked off. A folder without
  // a parent is not linked.
  if (parent_) Link(bits & (FSL_ISO | FSL_JOLIET));
}

CFsDirEntry::CFsDirEntry(const HfsCatalogInfo& info, CFsDirEntry* parent, int linkBits) : CFsEntry(1) {
  InitFolder(parent);
  InitFromHfs(info, linkBits);
  isoNode_.flags |= FTE_DIRECTORY;
  jolietNode_.flags |= FTE_DIRECTORY;
  InsertInParent();
  if (parent_) Link(linkBits);
}

CFsDirEntry::CFsDirEntry(FileTreeEntry* record, CFsDirEntry* parent) : CFsEntry(1) {
  InitFolder(parent);
  // Drops what InitFolder left in these flags, so that afterwards they tell which side the record
  // does not supply.
  flags_ &= ~DWORD(FSE_NOISO | FSE_NOJOLIET);
  InitFromNodeRecord(record);
  InsertInParent();
  if (parent_ && record) Link((record->flags & FTE_JOLIET) ? FSL_JOLIET : FSL_ISO);
}
