// Directory trees of the volume: identifiers, order, records, path tables.
#include <algorithm>
#include <cstring>
#include <deque>

#include "ByteOrder.h"
#include "RecordIdents.h"
#include "Unicode.h"
#include "VolumeState.h"

namespace lumvol {

std::u16string JolietName(const FileTreeEntry* n) {
  return ToUcs2(static_cast<const char16_t*>(n->name), 1024);
}

namespace {

// Per byte value: whether an ISO 9660 name byte, or the low byte of a Joliet unit below 0x0100, breaks the
// naming rules (a table, as every byte of every name is asked).
struct ForbiddenInNames {
  bool iso[256] = {};
  bool joliet[256] = {};
  constexpr ForbiddenInNames() {
    for (int c = 0; c < 0x20; ++c) iso[c] = joliet[c] = true;
    for (uint8_t c : {uint8_t(0x7F), uint8_t('/'), uint8_t(';'), uint8_t('\\')}) iso[c] = true;
    for (char c : {'*', '/', ':', ';', '?', '\\'}) joliet[uint8_t(c)] = true;
  }
};
constexpr ForbiddenInNames kForbidden;

bool IsoNameConforms(std::string_view id, bool directory) {
  // Names as the program's naming rules make them at every level: printable code page 850 bytes, no
  // separator of the identifier syntax (the levels keep every dot of a name).
  std::string_view base = id;
  if (!directory) {
    size_t semi = base.rfind(';');
    if (semi != std::string_view::npos) base = base.substr(0, semi);
  }
  if (base.empty()) return false;
  bool forbidden = false;
  for (char ch : base) forbidden |= kForbidden.iso[uint8_t(ch)];
  return !forbidden;
}

// A Joliet name given as the first `units` big-endian units of its identifier.
bool JolietNameConforms(const FileTreeEntry* n, std::string_view ident, size_t units) {
  if (units == 0) return false;
  bool forbidden = false;
  for (size_t i = 0; i < units; ++i)  // a unit above 0x00FF is allowed
    forbidden |= ident[2 * i] == 0 && kForbidden.joliet[uint8_t(ident[2 * i + 1])];
  if (forbidden) return false;
  // Names read from a disc (fixed nodes) keep the length they had there; names we make stay within 64.
  return (n->flags & FTE_FIXED) || units <= 64;
}

// The SUSP mark and the Rock Ridge extension record of the root's "." record (no bytes to skip).
std::string RockRidgeMarks() {
  static const char kId[] = "RRIP_1991A";
  static const char kDescriptor[] =
      "THE ROCK RIDGE INTERCHANGE PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS";
  const size_t idLength = sizeof kId - 1, descriptorLength = sizeof kDescriptor - 1;
  std::string su = {'S', 'P', 7, 1, char(0xBE), char(0xEF), 0};
  su += {'E', 'R', char(8 + idLength + descriptorLength), 1, char(idLength), char(descriptorLength), 0, 1};
  su.append(kId, idLength);
  su.append(kDescriptor, descriptorLength);
  return su;
}

// Rock Ridge entries of a "." record: every one but the name (NM), which names a folder only in its parent.
size_t WithoutName(BYTE* rr, size_t count) {
  size_t kept = 0;
  for (size_t at = 0; at + 4 <= count;) {
    const size_t length = rr[at + 2];
    if (length < 4 || at + length > count) break;
    if (!(rr[at] == 'N' && rr[at + 1] == 'M')) {
      std::memmove(rr + kept, rr + at, length);
      kept += length;
    }
    at += length;
  }
  return kept;
}

constexpr size_t kCeLength = 28;

// Where a record's Rock Ridge entries go on: the continuation area's part of the node (block, offset in it,
// length). At layout the place is not known yet and the entry is measured with zeros.
struct ContinuedAt {
  uint32_t block = 0, offset = 0, length = 0;
};

// The Rock Ridge entries of a record with room bytes left: whole when they fit, else the leading entries
// that fit beside a CE entry and the rest into *overflow (empty when nothing is left over). Only whole
// entries are split off: what follows the last of them (a pad byte) stays out of the record and the area.
std::string FitRockRidge(const BYTE* rr, size_t count, size_t room, const ContinuedAt& at, std::string* overflow) {
  if (count <= room) return std::string(reinterpret_cast<const char*>(rr), count);
  // Whole entries only, up to limit bytes.
  const auto leading = [rr, count](size_t limit) {
    size_t n = 0;
    while (n + 4 <= count && rr[n + 2] >= 4 && n + rr[n + 2] <= std::min(count, limit)) n += rr[n + 2];
    return n;
  };
  const size_t whole = leading(count);
  if (whole <= room) return std::string(reinterpret_cast<const char*>(rr), whole);
  if (room < kCeLength) return std::string(reinterpret_cast<const char*>(rr), leading(room));
  const size_t inlineBytes = leading(room - kCeLength);
  std::string su(reinterpret_cast<const char*>(rr), inlineBytes);
  BYTE ce[kCeLength] = {'C', 'E', BYTE(kCeLength), 1};
  PutBoth32(ce + 4, at.block);
  PutBoth32(ce + 12, at.offset);
  PutBoth32(ce + 20, at.length);
  su.append(reinterpret_cast<const char*>(ce), kCeLength);
  if (overflow) overflow->assign(reinterpret_cast<const char*>(rr) + inlineBytes, whole - inlineBytes);
  return su;
}

// Whether Rock Ridge entries describe a regular file: a PX entry of that mode, or none at all.
bool DescribeRegularFile(const BYTE* rr, size_t count) {
  for (size_t at = 0; at + 4 <= count && rr[at + 2] >= 4 && at + rr[at + 2] <= count; at += rr[at + 2])
    if (rr[at] == 'P' && rr[at + 1] == 'X' && rr[at + 2] >= 12) return (GetLe32(rr + at + 4) & 0170000) == 0100000;
  return true;
}

// The system use of an earlier session's Joliet record (Rock Ridge entries where the disc had no Joliet tree
// and its ISO 9660 records serve both): as it was, but for continuation entries, which pointed into the
// session the record came from.
std::string WithoutContinuation(const BYTE* su, size_t count) {
  std::string out;
  size_t at = 0;
  while (at + 4 <= count && su[at + 2] >= 4 && at + su[at + 2] <= count) {
    if (!(su[at] == 'C' && su[at + 1] == 'E')) out.append(reinterpret_cast<const char*>(su + at), su[at + 2]);
    at += su[at + 2];
  }
  return out.append(reinterpret_cast<const char*>(su) + at, count - at);  // what is no entry stays
}

// Whether a node's record has no system use: a node of this session without CD-XA, type and creator or Rock
// Ridge entries, which most are (SystemUse makes nothing for them).
bool WithoutSystemUse(const State& st, const FileTreeEntry* n) {
  if ((n->flags & FTE_FIXED) || (st.vol.flags & VRF_XA) || n->typeCreator) return false;
  return !st.rockRidge || (n->flags & FTE_JOLIET) || n == st.bootNode.get();
}

// System use written after the identifier (identLength bytes) of a node's record; reserved bytes of the
// record are left for the root's marks. self: the folder's own "." record. Rock Ridge entries that do not fit
// go on in the continuation area: continued tells where (when written), overflow receives them (at layout).
std::string SystemUse(const State& st, const FileTreeEntry* n, bool directory, size_t identLength,
                      size_t reserved = 0, bool self = false, const ContinuedAt& continued = {},
                      std::string* overflow = nullptr) {
  std::string su;
  if (n->flags & FTE_FIXED) {
    // An earlier session's entries, whole, as the disc's first writer wrote them: what the record cannot
    // hold goes on in this session's continuation area, where readers that read a session front to back
    // find it (a regular file's area lies after its data there, which libarchive refuses: counted).
    const size_t len = n->systemUseLength;
    const size_t used = RecordLength(identLength, reserved);
    if (n->flags & FTE_JOLIET)
      su = WithoutContinuation(n->systemUse, n->systemUse ? len : 0);  // the Joliet tree has no area
    else if (n->systemUse && len && used < 255)
      su = FitRockRidge(n->systemUse, len, (255 - used) & ~size_t(1), continued, overflow);
  } else {
    if (st.vol.flags & VRF_XA) {
      uint8_t xa[14] = {};
      uint16_t attr = directory ? 0x8D55 : 0x0D55;
      uint8_t fileNo = 0;
      if (n->xaRecord) {
        std::memcpy(xa, n->xaRecord, 4);  // owner ids
        attr = GetLe16(n->xaRecord + 4);
        fileNo = n->xaRecord[6];
      }
      PutBe16(xa + 4, attr);
      xa[6] = 'X';
      xa[7] = 'A';
      xa[8] = fileNo;
      su.append(reinterpret_cast<char*>(xa), 14);
    }
    if (n->typeCreator) {
      uint8_t aa[14] = {'A', 'A', 14, 2};
      std::memcpy(aa + 4, n->typeCreator, 8);
      aa[12] = n->typeCreator[9];  // finder flags, high byte first
      aa[13] = n->typeCreator[8];
      su.append(reinterpret_cast<char*>(aa), 14);
    }
    if (st.rockRidge && !(n->flags & FTE_JOLIET) && n != st.bootNode.get()) {
      // A record is at most 254 bytes: of even length, its pad byte included.
      const size_t used = RecordLength(identLength, su.size() + reserved);
      if (used < 254) {
        BYTE rr[kBlock];  // the whole set, however long the name
        size_t count = std::min(sizeof rr, st.rockRidge(n, rr, sizeof rr));
        if (self) count = WithoutName(rr, count);
        su += FitRockRidge(rr, count, 254 - used, continued, overflow);
      }
    }
  }
  // One pad byte where the system use, the reserved bytes before it included, is of odd length.
  if ((su.size() + reserved) & 1) su.push_back('\0');
  return su;
}

// The system use a fixed folder's "." record had where the folder comes from (none in the Joliet tree), its
// continued entries with it: what the record cannot hold goes on in the continuation area as for SystemUse.
std::string FixedSelfSystemUse(const State& st, const FileTreeEntry* n, const ContinuedAt& continued = {},
                               std::string* overflow = nullptr) {
  if (!st.selfSystemUse || (n->flags & FTE_JOLIET)) return std::string();
  size_t length = 0;
  const BYTE* bytes = st.selfSystemUse(n, &length);
  if (!bytes) return std::string();
  const size_t room = (255 - RecordLength(1, 0)) & ~size_t(1);  // an even record of at most 255 bytes
  std::string su = FitRockRidge(bytes, length, room, continued, overflow);
  if (su.size() & 1) su.push_back('\0');
  return su;
}

// A record's part of the continuation area of the directory of that index for overflow, which no block
// boundary cuts: (offset, length).
std::pair<uint32_t, uint32_t> Continue(TreeLayout& tree, size_t dir, const std::string& overflow) {
  std::string& bytes = tree.areas[dir].bytes;
  size_t at = bytes.size();
  if (at % kBlock + overflow.size() > kBlock) at = (at / kBlock + 1) * kBlock;
  bytes.resize(at, '\0');
  bytes += overflow;
  return {uint32_t(at), uint32_t(overflow.size())};
}

ContinuedAt ContinuedIn(const ContinuationArea& area, const std::pair<uint32_t, uint32_t>& part) {
  return {area.extent + part.first / kBlock, part.first % kBlock, part.second};
}

// The system use of a folder's "." record; the root's carries the marks (its ".." records do not).
std::string DirSelfSystemUse(const State& st, const FileTreeEntry* n, bool root = false) {
  if (n->flags & FTE_FIXED) return FixedSelfSystemUse(st, n);
  const bool rockRidge = st.rockRidge && !(n->flags & FTE_JOLIET);
  if (!(st.vol.flags & VRF_XA) && !rockRidge) return std::string();
  if (!root || !rockRidge) return SystemUse(st, n, true, 1, 0, true);
  const std::string marks = RockRidgeMarks();
  return marks + SystemUse(st, n, true, 1, marks.size(), true);
}

}  // namespace

size_t PutRecordIdent(char* out, const State& st, const TreeLayout& tree, const DirRecord& r) {
  if (r.node != st.bootNode.get()) return PutNodeIdent(out, r.node, tree.joliet, r.directory);
  std::memcpy(out, tree.bootIdent.data(), tree.bootIdent.size());
  return tree.bootIdent.size();
}

std::vector<std::pair<uint32_t, uint32_t>> ListedExtentsOfFixed(const State& st, const FileTreeEntry* node) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  if (!st.extents || !(node->flags & FTE_FIXED) || (node->flags & FTE_DIRECTORY) || node == st.bootNode.get())
    return out;
  DWORD count = 0;
  const DWORD* pairs = st.extents(node, &count);
  if (!pairs) return out;
  for (DWORD i = 0; i < count; ++i) out.push_back({pairs[2 * i], pairs[2 * i + 1]});
  return out;
}

void BuildTree(State& st, TreeLayout& tree, FileTreeEntry* root, std::vector<Violation>& violations) {
  const bool joliet = tree.joliet;
  const bool checkNames = st.vol.checkNames != 0;
  tree.dirs.clear();
  tree.continued.clear();
  tree.areas.clear();
  tree.fixedFilesContinued = 0;
  tree.withFixedFiles = false;
  tree.dirIndex.clear();
  tree.bootIdent.clear();
  Dir rootDir;
  rootDir.node = root;
  rootDir.parent = 0;
  rootDir.level = 1;
  rootDir.ident = std::string(1, '\0');
  rootDir.selfSystemUse = DirSelfSystemUse(st, root, true);
  rootDir.upSystemUse = DirSelfSystemUse(st, root);
  tree.dirs.push_back(std::move(rootDir));
  tree.dirIndex[root] = 0;
  size_t totalDirs = 1;
  IdentBuffer idents;  // the identifiers of the directory being laid out
  FirstWithIdent firstWith;
  for (size_t di = 0; di < tree.dirs.size(); ++di) {
    FileTreeEntry* dnode = tree.dirs[di].node;
    auto kids = st.children.find(dnode);
    struct Pending {
      DirRecord rec;
      IdentRef ident;
    };
    idents.Clear();
    std::vector<Pending> records;
    std::vector<std::pair<IdentRef, FileTreeEntry*>> subdirs;
    if (kids != st.children.end()) {
      records.reserve(kids->second.Slots().size());
      for (FileTreeEntry* c : kids->second.Slots()) {
        if (!c || (c->flags & FTE_OFFDISC)) continue;
        const bool isDir = (c->flags & FTE_DIRECTORY) != 0;
        bool standIn = false;
        size_t units = 0;
        const IdentRef ident = idents.Add(c, joliet, isDir, &standIn, &units);
        const std::string_view text = idents.View(ident);
        if (checkNames && (standIn || !(joliet ? JolietNameConforms(c, text, units) : IsoNameConforms(text, isDir))))
          violations.push_back({ISOV_NAME, c});
        if (standIn) violations.push_back({ISOV_NAME, c});
        std::string overflow;
        const size_t systemUse =
            WithoutSystemUse(st, c) ? 0 : SystemUse(st, c, isDir, ident.size, 0, false, {}, &overflow).size();
        const uint32_t len = RecordLength(ident.size, systemUse);
        if (!overflow.empty() && !joliet && !tree.continued.count(c)) {
          tree.continued[c] = Continue(tree, di, overflow);
          if ((c->flags & FTE_FIXED) && !isDir && DescribeRegularFile(c->systemUse, c->systemUseLength))
            ++tree.fixedFilesContinued;
        }
        if (len > 255) {
          violations.push_back({ISOV_RECORD_SIZE, c});
          continue;
        }
        tree.withFixedFiles |= !isDir && (c->flags & FTE_FIXED);
        const uint64_t length = isDir ? 0 : FteLength(c);
        const size_t listed = isDir ? 0 : ListedExtents(st, c).size();
        uint32_t pieces = listed                                    ? uint32_t(std::min<size_t>(listed, 0xFFFFFFFFu))
                          : isDir || length <= kMaxExtentBytes ? 1
                                                               : uint32_t((length + kMaxExtentBytes - 1) / kMaxExtentBytes);
        for (uint32_t p = 0; p < pieces; ++p) {
          Pending r;
          r.rec.node = c;
          r.rec.piece = p;
          r.rec.lastPiece = p + 1 == pieces;
          r.rec.directory = isDir;
          r.rec.length = uint8_t(len);
          r.rec.identLength = uint8_t(ident.size);  // the record's length limits it to 222
          r.ident = ident;
          records.push_back(r);
        }
        if (isDir) subdirs.push_back({ident, c});
      }
    }
    // The boot image is a visible file of the root, so that readers can tell its size.
    if (di == 0 && st.bootNode && FteLength(st.bootNode.get()) > 0) {
      // Taken: a record's identifier equals it with ASCII lower case raised (Joliet: in the low bytes).
      auto taken = [&](const std::string& id) {
        for (const Pending& r : records) {
          const std::string_view other = idents.View(r.ident);
          if (other.size() != id.size()) continue;
          size_t i = 0;
          for (; i < id.size(); ++i) {
            char c = other[i];
            if ((!joliet || (i & 1)) && c >= 'a' && c <= 'z') c = char(c - 32);
            if (c != id[i]) break;
          }
          if (i == id.size()) return true;
        }
        return false;
      };
      auto encode = [joliet](const std::string& ascii) {
        if (!joliet) return ascii;
        std::string out;
        for (char c : ascii) out += std::string(1, '\0') + c;
        return out;
      };
      std::string ident = encode("BOOTIMG.BIN;1");
      for (int i = 1; taken(ident); ++i) ident = encode("BOOTIMG" + std::to_string(i) + ".BIN;1");
      Pending r;
      r.rec.node = st.bootNode.get();
      r.rec.length = uint8_t(RecordLength(ident.size(), SystemUse(st, r.rec.node, false, ident.size()).size()));
      r.rec.identLength = uint8_t(ident.size());
      r.ident = idents.AddBytes(ident, false);
      records.push_back(r);
      tree.bootIdent = ident;
    }
    auto less = [joliet, &idents](const IdentRef& a, const IdentRef& b) {
      return joliet ? idents.View(a) < idents.View(b) : IsoLess(idents, a, b);
    };
    auto before = [&](const Pending& a, const Pending& b) {
      const std::string_view x = idents.View(a.ident), y = idents.View(b.ident);
      if (joliet) {
        if (const int c = x.compare(y)) return c < 0;  // one comparison where the bytes are the order
      } else if (x != y) {
        return IsoLess(idents, a.ident, b.ident);
      }
      if (a.rec.node != b.rec.node) return false;  // keep link order among clashing names
      return a.rec.piece < b.rec.piece;
    };
    // Files are mostly linked in order already. When no record goes before the one ahead of it (and no file
    // shares an identifier with a folder, which the ISO order splits otherwise), the sort would move nothing.
    // Clashes: equal identifiers of different nodes (Joliet: regardless of ASCII case). Entries of an earlier
    // session hold the names the disc holds, twins among them (a tool may keep names that differ in case only,
    // or make one name of two): only a new entry's name must be unique, and it is the one named.
    // Identifiers that ascend in the sorted records hold no clash: the look-up of each is only needed otherwise.
    // Both are seen in one pass over neighbours, from one comparison of each pair.
    bool inOrder = true, ascending = true;
    const Pending* previous = nullptr;  // the last first piece
    for (size_t i = 0; i < records.size(); ++i) {
      const Pending& b = records[i];
      if (i > 0) {
        const Pending& a = records[i - 1];
        const NeighbourOrder order = CompareNeighbours(idents.View(a.ident), idents.View(b.ident), joliet);
        // ISO 9660: bytes that first differ inside both name parts order the two as the bytes do.
        const bool bytesDecide =
            joliet || (order.differAt < a.ident.nameSize && order.differAt < b.ident.nameSize);
        const bool bFirst = order.bytes != 0 ? (bytesDecide ? order.bytes > 0 : IsoLess(idents, b.ident, a.ident))
                                             : a.rec.node == b.rec.node && b.rec.piece < a.rec.piece;  // before(b, a)
        if (bFirst || (a.rec.directory != b.rec.directory && order.bytes == 0)) {
          inOrder = false;
          break;
        }
        if (b.rec.piece == 0 && previous && ascending)
          ascending = previous == &a ? order.ascend
                                     : IdentsAscend(idents.View(previous->ident), idents.View(b.ident), joliet);
      }
      if (b.rec.piece == 0) previous = &b;
    }
    if (!inOrder) {
      std::stable_sort(records.begin(), records.end(), before);
      ascending = true;
      previous = nullptr;
      for (const Pending& r : records) {
        if (r.rec.piece != 0) continue;
        if (previous && !IdentsAscend(idents.View(previous->ident), idents.View(r.ident), joliet)) {
          ascending = false;
          break;
        }
        previous = &r;
      }
    }
    if (!ascending) {
      firstWith.Reset(records.size(), joliet);
      for (const Pending& r : records) {
        if (r.rec.piece != 0) continue;
        const FileTreeEntry* first = firstWith.Note(idents.View(r.ident), r.rec.node);
        if (first == r.rec.node || ((first->flags & FTE_FIXED) && (r.rec.node->flags & FTE_FIXED))) continue;
        violations.push_back({ISOV_NOT_UNIQUE, (r.rec.node->flags & FTE_FIXED) ? const_cast<FileTreeEntry*>(first)
                                                                               : r.rec.node});
      }
    }
    std::vector<DirRecord> packed;
    packed.reserve(records.size());
    for (const Pending& r : records) packed.push_back(r.rec);
    std::stable_sort(subdirs.begin(), subdirs.end(),
                     [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    const int level = tree.dirs[di].level;
    for (auto& [ident, node] : subdirs) {
      if (tree.dirIndex.count(node)) continue;
      // The limit is ISO 9660's (the Joliet tree has none). A folder of an earlier session is on the disc
      // already: its tree is written again as it is.
      if (!joliet && level + 1 > kMaxIsoDepth && st.vol.checkLevel && !(node->flags & FTE_FIXED))
        violations.push_back({ISOV_DEPTH, node});
      if (++totalDirs > 0xFFFF) {
        violations.push_back({ISOV_ALLOCATION, node});
        continue;
      }
      Dir d;
      d.node = node;
      d.parent = int(di);
      d.level = level + 1;
      d.ident = std::string(idents.View(ident));
      std::string overflow;
      d.selfSystemUse = (node->flags & FTE_FIXED) && !joliet ? FixedSelfSystemUse(st, node, {}, &overflow)
                                                             : DirSelfSystemUse(st, node);
      d.upSystemUse = d.selfSystemUse;
      const size_t index = tree.dirs.size();
      if (!overflow.empty()) tree.areas[index].self = Continue(tree, index, overflow);
      tree.dirIndex[node] = int(index);
      tree.dirs.push_back(std::move(d));
    }
    // Size of the directory: records never straddle a block boundary.
    Dir& dir = tree.dirs[di];
    dir.records = std::move(packed);
    uint32_t parentSuLen = uint32_t(tree.dirs[dir.parent].upSystemUse.size());
    uint64_t used = RecordLength(1, dir.selfSystemUse.size()) + RecordLength(1, parentSuLen);
    uint64_t blocks = 1;
    for (const DirRecord& r : dir.records) {
      if (used + r.length > kBlock) {
        ++blocks;
        used = 0;
      }
      used += r.length;
    }
    if (blocks * kBlock > 0xFFFFFFFFull) {
      violations.push_back({ISOV_ALLOCATION, dir.node});
      blocks = 1;
    }
    dir.size = uint32_t(blocks * kBlock);
  }
  for (size_t i = 1; i < tree.dirs.size(); ++i) ++tree.dirs[size_t(tree.dirs[i].parent)].subdirs;
  // Path table size.
  uint32_t size = 0;
  for (const Dir& d : tree.dirs) size += 8 + uint32_t(d.ident.size()) + (d.ident.size() & 1);
  tree.pathTableSize = size;
}

std::string BuildPathTable(const TreeLayout& tree, bool bigEndian) {
  std::string out;
  out.reserve(tree.pathTableSize);
  for (const Dir& d : tree.dirs) {
    uint8_t head[8] = {};
    head[0] = uint8_t(d.ident.size());
    if (bigEndian) {
      PutBe32(head + 2, d.extent);
      PutBe16(head + 6, uint16_t(d.parent + 1));
    } else {
      PutLe32(head + 2, d.extent);
      PutLe16(head + 6, uint16_t(d.parent + 1));
    }
    out.append(reinterpret_cast<char*>(head), 8);
    out += d.ident;
    if (d.ident.size() & 1) out.push_back('\0');
  }
  return out;
}

namespace {
// The fields of a record whose identifier (identSize bytes) lies in place at p + 33 already.
void PutRecordAroundIdent(uint8_t* p, uint32_t length, uint32_t extent, uint32_t size, const BYTE date[7],
                          uint8_t flags, size_t identSize, const std::string& su) {
  p[0] = uint8_t(length);  // p lies in blocks made zero: what no field fills stays zero
  PutBoth32(p + 2, extent);
  PutBoth32(p + 10, size);
  std::memcpy(p + 18, date, 7);
  p[25] = flags;
  PutBoth16(p + 28, 1);
  p[32] = uint8_t(identSize);
  size_t off = 33 + identSize + ((identSize & 1) ? 0 : 1);
  if (!su.empty()) std::memcpy(p + off, su.data(), su.size());
}

void PutRecord(uint8_t* p, uint32_t length, uint32_t extent, uint32_t size, const BYTE date[7], uint8_t flags,
               std::string_view ident, const std::string& su) {
  std::memcpy(p + 33, ident.data(), ident.size());
  PutRecordAroundIdent(p, length, extent, size, date, flags, ident.size(), su);
}
}  // namespace

namespace {

// A fixed folder's system use with the links of its Rock Ridge PX entry counted for this tree (itself, its
// parent and the ".." of each folder in it): a folder of an earlier session that gets new folders has more.
std::string WithLinks(std::string su, const FileTreeEntry* node, const Dir& dir, bool joliet) {
  if (joliet || !(node->flags & FTE_FIXED)) return su;
  constexpr size_t kPxLinks = 12, kPxMinLength = kPxLinks + 8;
  for (size_t at = 0; at + 4 <= su.size();) {
    const size_t length = uint8_t(su[at + 2]);
    if (length < 4 || at + length > su.size() || (su[at] == 'S' && su[at + 1] == 'T')) break;
    if (su[at] == 'P' && su[at + 1] == 'X' && su[at + 3] == 1 && length >= kPxMinLength) {
      PutBoth32(reinterpret_cast<uint8_t*>(su.data() + at + kPxLinks), 2 + dir.subdirs);
      break;
    }
    at += length;
  }
  return su;
}

}  // namespace

std::string BuildDirectoryBlocks(const State& st, const TreeLayout& tree, const Dir& dir) {
  std::string out(dir.size, '\0');
  BuildDirectoryBlocksInto(st, tree, dir, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

void BuildDirectoryBlocksInto(const State& st, const TreeLayout& tree, const Dir& dir, uint8_t* base) {
  const Dir& parent = tree.dirs[dir.parent];
  const uint8_t hidden = 0x01, dirFlag = 0x02, multi = 0x80;
  uint32_t pos = 0;
  auto fits = [&](uint32_t len) {
    if ((pos % kBlock) + len > kBlock) pos = (pos / kBlock + 1) * kBlock;
  };
  const std::string self(1, '\0'), up(1, '\1');
  // A "." record continued in the continuation area, now that its place is known; the same for the ".."
  // records of the folders in it.
  const auto area = [&tree](const Dir& d) {
    const auto it = tree.areas.find(size_t(&d - tree.dirs.data()));
    return it == tree.areas.end() ? nullptr : &it->second;
  };
  const auto selfUse = [&](const Dir& d, const std::string& laidOut) {
    const ContinuationArea* a = area(d);
    return a && a->self.second ? FixedSelfSystemUse(st, d.node, ContinuedIn(*a, a->self)) : laidOut;
  };
  uint32_t len = RecordLength(1, dir.selfSystemUse.size());
  PutRecord(base + pos, len, dir.extent, dir.size, dir.node->date, dirFlag, self,
            WithLinks(selfUse(dir, dir.selfSystemUse), dir.node, dir, tree.joliet));
  pos += len;
  len = RecordLength(1, parent.upSystemUse.size());
  PutRecord(base + pos, len, parent.extent, parent.size, parent.node->date, dirFlag, up,
            WithLinks(selfUse(parent, parent.upSystemUse), parent.node, parent, tree.joliet));
  pos += len;
  const ContinuationArea* dirArea = area(dir);
  for (const DirRecord& r : dir.records) {
    fits(r.length);
    uint8_t flags = (r.node->flags & FTE_HIDDEN) ? hidden : 0;
    uint32_t extent = 0, size = 0;
    if (r.directory) {
      flags |= dirFlag;
      auto it = tree.dirIndex.find(r.node);
      if (it != tree.dirIndex.end()) {
        extent = tree.dirs[it->second].extent;
        size = tree.dirs[it->second].size;
      }
    } else if (const auto listed = ListedExtents(st, r.node); r.piece < listed.size()) {
      extent = listed[r.piece].first;  // a previous session's extents, as the disc holds them
      size = listed[r.piece].second;
      if (!r.lastPiece) flags |= multi;
    } else {
      const uint64_t length = FteLength(r.node);
      const uint64_t offset = uint64_t(r.piece) * kMaxExtentBytes;
      size = uint32_t(std::min<uint64_t>(length - std::min(length, offset), kMaxExtentBytes));
      extent = length == 0 ? 0 : DataStart(r.node) + r.piece * kMaxExtentBlocks;
      if (!r.lastPiece) flags |= multi;
    }
    ContinuedAt continued;
    if (dirArea && !tree.continued.empty())
      if (const auto it = tree.continued.find(r.node); it != tree.continued.end())
        continued = ContinuedIn(*dirArea, it->second);
    // As measured at layout.
    std::string su = WithoutSystemUse(st, r.node) ? std::string()
                                                  : SystemUse(st, r.node, r.directory, r.identLength, 0, false, continued);
    if (const auto it = r.directory ? tree.dirIndex.find(r.node) : tree.dirIndex.end(); it != tree.dirIndex.end())
      su = WithLinks(std::move(su), r.node, tree.dirs[size_t(it->second)], tree.joliet);
    // The identifier is made in its place in the record, as long as the layout measured it.
    uint8_t* const record = base + pos;
    const size_t identSize = PutRecordIdent(reinterpret_cast<char*>(record + 33), st, tree, r);
    PutRecordAroundIdent(record, r.length, extent, size, r.node->date, flags, identSize, su);
    pos += r.length;
  }
}

}  // namespace lumvol
