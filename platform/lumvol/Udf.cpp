// UDF 1.02 bridge structures (ECMA-167 descriptors with the OSTA UDF 1.02 rules).
#include "Udf.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "ByteOrder.h"
#include "CodePage850.h"

namespace lumvol {

namespace {

// Builds the UDF descriptors that let one disc's files be read through UDF as well as through the
// ISO 9660 and Joliet trees. PlanUdf merges the two trees into one list of nodes and counts the
// blocks they need; PlaceUdf then gives each node its blocks. The Build functions turn that plan
// into bytes, so they need the placed plan and the partition and sequence positions held in
// UdfLayout. Each descriptor is filled in first and tagged last, because its tag carries a
// checksum of the finished contents. Anchor, volume and integrity descriptors are tagged with
// absolute block numbers, the file set and everything below it with numbers counted from the
// partition start.
constexpr uint16_t kUdfRevision = 0x0102;
// The top two bits of a descriptor's length field hold the extent's type, so a length must stay
// below 2^30. This is the largest whole number of 2048-byte blocks below that: 524287 blocks.
constexpr uint32_t kMaxShortAd = 0x3FFFF800;  // largest extent of one allocation descriptor, whole blocks

// Table-driven CRC with polynomial 0x1021, starting from 0 and taking the high bit first, as
// ECMA-167 tags need it. The table is built at the first call.
uint16_t Crc16(const uint8_t* p, size_t n) {
  static uint16_t table[256];
  static bool ready = false;
  if (!ready) {
    for (int i = 0; i < 256; ++i) {
      uint16_t c = uint16_t(i << 8);
      for (int k = 0; k < 8; ++k) c = uint16_t((c & 0x8000) ? (c << 1) ^ 0x1021 : (c << 1));
      table[i] = c;
    }
    ready = true;
  }
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) crc = uint16_t((crc << 8) ^ table[((crc >> 8) ^ p[i]) & 0xFF]);
  return crc;
}

// Completes the 16-byte tag of a descriptor of `size` bytes.
void Tag(uint8_t* d, uint16_t id, uint32_t location, size_t size) {
  // Must run after the last write to the descriptor: the CRC covers the bytes from 16 to size, and
  // a later change there would make the tag wrong. size must be at least 16.
  PutLe16(d, id);
  PutLe16(d + 2, 2);
  PutLe16(d + 6, 1);  // serial number
  PutLe16(d + 8, Crc16(d + 16, size - 16));
  PutLe16(d + 10, uint16_t(size - 16));
  PutLe32(d + 12, location);
  // The tag's checksum is the byte sum of its other 15 bytes, so it comes last, once the CRC and
  // the location are in place. Byte 4 is left out since it holds the sum itself.
  uint8_t sum = 0;
  for (int i = 0; i < 16; ++i)
    if (i != 4) sum = uint8_t(sum + d[i]);
  d[4] = sum;
}

// Fills a 32-byte entity identifier: a flags byte left 0, up to 23 bytes of name, then the suffix
// from byte 24. Either suffix kind starts with the UDF revision; without one the suffix stays
// zero.
void RegId(uint8_t* p, const char* id, bool domainSuffix, bool udfSuffix) {
  std::memset(p, 0, 32);
  std::memcpy(p + 1, id, std::min<size_t>(strlen(id), 23));
  if (domainSuffix || udfSuffix) PutLe16(p + 24, kUdfRevision);
}

void ImplId(uint8_t* p) { RegId(p, "*Tessaro", false, false); }

// Character set type 0 with its name, in a 64-byte field cleared first.
void CharSpec(uint8_t* p) {
  std::memset(p, 0, 64);
  std::memcpy(p + 1, "OSTA Compressed Unicode", 23);
}

// OSTA compressed unicode: 8 bits per character when every character fits, else 16 (high byte first).
std::string Compress(const std::u16string& s) {
  // One character above 0xFF makes the whole string wide, as the leading byte (8 or 16) holds for
  // all of it. Two characters, one of them above 0xFF, take 1 + 2 * 2 = 5 bytes.
  bool wide = std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0xFF; });
  std::string out(1, char(wide ? 16 : 8));
  for (char16_t c : s) {
    if (wide) out.push_back(char(c >> 8));
    out.push_back(char(c & 0xFF));
  }
  return out;
}

// Writes a fixed-width string field whose last byte holds the number of bytes used, the leading 8
// or 16 included. An empty string leaves the field all zero, its length too.
void DString(uint8_t* p, size_t width, const std::u16string& s) {
  std::memset(p, 0, width);
  if (s.empty()) return;
  std::string c = Compress(s);
  // A cut must not split a 16-bit character. With width 32 there are 31 bytes for text: the
  // leading byte and 30 narrow or 15 wide characters.
  if (c.size() > width - 1) c.resize(c[0] == 16 ? ((width - 2) & ~size_t(1)) + 1 : width - 1);
  std::memcpy(p, c.data(), c.size());
  p[width - 1] = uint8_t(c.size());
}

// 12-byte timestamp from the 7-byte record date (years since 1900 ... GMT offset in 15-minute units).
void Timestamp(uint8_t* p, const BYTE d[7]) {
  std::memset(p, 0, 12);
  int tz = int8_t(d[6]) * 15;
  // The high 4 bits say local time (type 1), the low 12 hold the offset in minutes as two's
  // complement. An offset byte of -20 gives -300 minutes, stored as 0x1ED4.
  PutLe16(p, uint16_t((1 << 12) | (tz & 0x0FFF)));
  PutLe16(p + 2, uint16_t(1900 + d[0]));
  // Month and day start at 1, so a zero in the record date becomes 1.
  p[4] = d[1] ? d[1] : 1;
  p[5] = d[2] ? d[2] : 1;
  p[6] = d[3];
  p[7] = d[4];
  p[8] = d[5];
}

void VolumeDate(const State& st, BYTE d[7]) {
  std::memcpy(d, st.vol.creationDate, 6);
  d[6] = st.vol.creationDate[7];
}

std::u16string Trimmed16(const char16_t* s, size_t max) {
  std::u16string out;
  for (size_t i = 0; i < max && s[i]; ++i) out.push_back(s[i]);
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

// The Joliet volume name goes first; only when it is empty is the ISO 9660 one used, converted
// from code page 850 to Unicode.
std::u16string VolumeName(const State& st) {
  std::u16string name = Trimmed16(st.vol.jVolumeId, 17);
  if (name.empty())
    for (size_t i = 0; i < 32 && st.vol.volumeId[i]; ++i) name.push_back(Cp850ToUnicode(uint8_t(st.vol.volumeId[i])));
  while (!name.empty() && name.back() == u' ') name.pop_back();
  return name;
}

std::u16string NodeName(const FileTreeEntry* n, bool joliet) {
  std::u16string out;
  if (joliet) {
    out = JolietName(n);
    // A file identifier's length is stored in one byte: 127 wide characters and the leading byte
    // make 255.
    if (out.size() > 127) out.resize(127);
  } else {
    const char* s = static_cast<const char*>(n->name);
    for (size_t i = 0; s && i < 127 && s[i]; ++i) out.push_back(Cp850ToUnicode(uint8_t(s[i])));
  }
  return out;
}

// An identifier descriptor has 38 fixed bytes before the name and is padded to a multiple of 4: no
// name gives 40 bytes, a 3-byte name 44. PlanUdf and BuildUdfMeta both size entries with this, so
// the planned directory size matches the bytes made.
uint32_t FidSize(size_t identBytes) {
  uint32_t size = uint32_t(38 + identBytes);
  return (size + 3) & ~3u;
}

// Names partition 0. The last 6 bytes of the 16-byte descriptor are not written, so the caller
// must have cleared them.
void PutLongAd(uint8_t* p, uint32_t length, uint32_t lbn) {
  PutLe32(p, length);
  PutLe32(p + 4, lbn);
  PutLe16(p + 8, 0);
}

}  // namespace

namespace {

// The boot image's name in UDF: the tree's identifier for it without its version.
std::u16string BootName(const TreeLayout& tree, bool joliet) {
  std::u16string name;
  const std::string& id = tree.bootIdent;
  // Joliet identifiers are read two bytes at a time, high byte first, and the bound keeps the
  // second byte inside the string.
  for (size_t i = 0; i + (joliet ? 1 : 0) < id.size(); i += joliet ? 2 : 1) {
    char16_t c = joliet ? char16_t((uint8_t(id[i]) << 8) | uint8_t(id[i + 1])) : char16_t(uint8_t(id[i]));
    if (c == u';') break;
    name.push_back(c);
  }
  return name;
}

}  // namespace

// Every entry of the ISO 9660 tree, named as in the Joliet tree where it has a Joliet twin there, and the
// Joliet tree's entries that are kept out of ISO 9660: what either tree holds, UDF holds.
std::shared_ptr<UdfLayout> PlanUdf(const State& st, const Layout& l) {
  auto u = std::make_shared<UdfLayout>();
  const bool joliet = l.withJoliet;
  // The two nodes of one entry: a Joliet node names its ISO 9660 twin, or both have one owner (entries of
  // earlier sessions keep extents of their own).
  std::unordered_map<const void*, const FileTreeEntry*> jolietOfOwner;
  std::unordered_map<const FileTreeEntry*, const FileTreeEntry*> jolietOfIso;
  if (joliet) {
    for (const Dir& d : l.joliet.dirs)
      for (const DirRecord& r : d.records) {
        // A file split over several records is taken once, by its first piece.
        if (r.piece != 0) continue;
        // When several Joliet nodes share an owner, emplace keeps the first.
        if (r.node->owner) jolietOfOwner.emplace(r.node->owner, r.node);
        if ((r.node->flags & FTE_TWIN) && r.node->twin) jolietOfIso.emplace(r.node->twin, r.node);
      }
  }
  // The twin link is tried before the shared owner; null means the entry has no Joliet node.
  auto twinOf = [&](const FileTreeEntry* iso) -> const FileTreeEntry* {
    auto byTwin = jolietOfIso.find(iso);
    if (byTwin != jolietOfIso.end()) return byTwin->second;
    auto byOwner = iso->owner ? jolietOfOwner.find(iso->owner) : jolietOfOwner.end();
    return byOwner != jolietOfOwner.end() ? byOwner->second : nullptr;
  };
  // Joliet nodes already reached through an ISO 9660 entry, gathered over the whole tree
  // beforehand so that the Joliet pass below adds just the rest.
  std::unordered_set<const FileTreeEntry*> pairedJoliet;
  for (const Dir& d : l.iso.dirs)
    for (const DirRecord& r : d.records)
      if (const FileTreeEntry* j = r.piece == 0 ? twinOf(r.node) : nullptr) pairedJoliet.insert(j);
  // A UDF folder still to be filled, with the index of its source folder in each tree. A folder
  // found in both trees carries both indexes, and its contents are merged.
  struct Pending {
    int udf;
    int isoDir;      // -1: none
    int jolietDir;   // -1: none
  };
  UdfNode root;
  root.node = l.iso.dirs[0].node;
  root.directory = true;
  root.uniqueId = 0;
  u->nodes.push_back(root);
  u->dirs = 1;
  // The root is folder 0 of each tree and its own parent.
  std::vector<Pending> todo{{0, 0, joliet ? 0 : -1}};
  for (size_t k = 0; k < todo.size(); ++k) {
    const Pending here = todo[k];
    // Starts with the entry for the parent folder, which has no name.
    uint32_t bytes = FidSize(0);
    std::unordered_set<std::u16string> names;
    auto add = [&](const DirRecord& r, const FileTreeEntry* named, int isoDir, int jolietDir) {
      UdfNode n;
      n.node = r.node;
      n.parent = here.udf;
      n.directory = r.directory;
      n.hidden = (named->flags & FTE_HIDDEN) != 0;
      if (r.node == st.bootNode.get())
        n.name = joliet ? BootName(l.joliet, true) : BootName(l.iso, false);
      else
        n.name = NodeName(named, (named->flags & FTE_JOLIET) != 0);
      if (n.name.empty()) n.name = u"_";
      // The first of two equal names stays, and ISO 9660 entries are added before the Joliet-only
      // ones. A folder dropped here is not queued, so its contents are left out too.
      if (!names.insert(n.name).second) return;  // one name once in a folder
      n.uniqueId = u->nextUniqueId++;
      bytes += FidSize(Compress(n.name).size());
      // Nodes are reached by index, not by reference, because the vector grows while folders are
      // being filled.
      const int idx = int(u->nodes.size());
      u->nodes[here.udf].children.push_back(idx);
      if (r.directory) {
        todo.push_back({idx, isoDir, jolietDir});
        ++u->dirs;
      } else {
        ++u->files;
      }
      u->nodes.push_back(std::move(n));
    };
    auto dirOf = [](const TreeLayout& tree, const FileTreeEntry* node) {
      auto it = node ? tree.dirIndex.find(node) : tree.dirIndex.end();
      return it == tree.dirIndex.end() ? -1 : it->second;
    };
    if (here.isoDir >= 0) {
      for (const DirRecord& r : l.iso.dirs[size_t(here.isoDir)].records) {
        if (r.piece != 0) continue;
        const FileTreeEntry* twin = twinOf(r.node);
        add(r, twin ? twin : r.node, r.directory ? dirOf(l.iso, r.node) : -1,
            r.directory && twin ? dirOf(l.joliet, twin) : -1);
      }
    }
    if (here.jolietDir >= 0) {
      for (const DirRecord& r : l.joliet.dirs[size_t(here.jolietDir)].records) {
        if (r.piece != 0 || r.node == st.bootNode.get()) continue;
        if (pairedJoliet.count(r.node)) continue;
        add(r, r.node, -1, r.directory ? dirOf(l.joliet, r.node) : -1);
      }
    }
    u->nodes[size_t(here.udf)].dirBytes = bytes;
  }
  uint32_t blocks = 2;  // file set descriptor and its terminator
  // One block for each file entry, and for a folder its identifier descriptors rounded up to whole
  // blocks: 2100 bytes take 2 blocks, so that folder counts 3.
  for (const UdfNode& n : u->nodes) blocks += 1 + (n.directory ? (n.dirBytes + kBlock - 1) / kBlock : 0);
  u->metaBlocks = blocks;
  return u;
}

void PlaceUdf(UdfLayout& u, uint32_t metaStart) {
  u.metaStart = metaStart;
  // Hands out blocks in the order and sizes metaBlocks was counted with, after the file set
  // descriptor and its terminator. The last block used is metaStart + metaBlocks - 1.
  uint32_t b = metaStart + 2;
  for (UdfNode& n : u.nodes) {
    n.feBlock = b++;
    if (n.directory) {
      n.dirBlock = b;
      b += (n.dirBytes + kBlock - 1) / kBlock;
    }
  }
}

// Points to the main and the reserve volume descriptor sequence, each by length and first block.
// block is where this copy is written, as the tag must name its own position.
void BuildUdfAnchor(const UdfLayout& u, uint32_t block, uint8_t* b) {
  std::memset(b, 0, kBlock);
  PutLe32(b + 16, kUdfVdsBlocks * kBlock);
  PutLe32(b + 20, u.mainVds);
  PutLe32(b + 24, kUdfVdsBlocks * kBlock);
  PutLe32(b + 28, u.reserveVds);
  Tag(b, 2, block, 512);
}

// Makes a whole descriptor sequence for the position vdsBlock. Main and reserve copies need a call
// each, since the tags hold block numbers. The buffer must have room for kUdfVdsBlocks blocks, of
// which 6 or 7 are filled.
void BuildUdfVds(const State& st, const UdfLayout& u, uint32_t vdsBlock, uint8_t* blocks) {
  std::memset(blocks, 0, size_t(kUdfVdsBlocks) * kBlock);
  BYTE date[7];
  VolumeDate(st, date);
  const std::u16string label = VolumeName(st);
  // Volume set identifier: unique hexadecimal digits first.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%08X%08X", unsigned(st.layout.end),
                unsigned(u.metaStart ^ (date[0] << 24) ^ (date[1] << 16) ^ (date[2] << 8) ^ date[3]));
  std::u16string setId(hex, hex + 16);
  setId += label;

  uint8_t* d = blocks;  // primary volume descriptor
  PutLe32(d + 16, 1);
  DString(d + 24, 32, label);
  PutLe16(d + 56, 1);
  PutLe16(d + 58, 1);
  PutLe16(d + 60, 2);
  PutLe16(d + 62, 2);
  PutLe32(d + 64, 1);
  PutLe32(d + 68, 1);
  DString(d + 72, 128, setId);
  CharSpec(d + 200);
  CharSpec(d + 264);
  Timestamp(d + 376, date);
  ImplId(d + 388);
  Tag(d, 1, vdsBlock, 512);

  d = blocks + kBlock;  // implementation use volume descriptor
  PutLe32(d + 16, 2);
  RegId(d + 20, "*UDF LV Info", false, true);
  CharSpec(d + 52);
  DString(d + 52 + 64, 128, label);
  ImplId(d + 52 + 300);
  Tag(d, 4, vdsBlock + 1, 512);

  const bool low = u.lowLength != 0;
  // From here on a descriptor's sequence number is one more than its block index, so vdsBlock +
  // seq - 1 is the block it lies in: number 3 is in block 2.
  uint32_t seq = 3;
  d = blocks + 2 * kBlock;  // partition descriptors: 0 this session, 1 earlier sessions
  for (uint16_t number = 0; number < (low ? 2 : 1); ++number) {
    PutLe32(d + 16, seq);
    PutLe16(d + 20, 1);
    PutLe16(d + 22, number);
    RegId(d + 24, "+NSR02", false, false);
    PutLe32(d + 184, 1);  // read only
    // Each partition's block numbers count from its own start, so data of earlier sessions can be
    // addressed by numbers from 0 up.
    PutLe32(d + 188, number ? u.lowStart : u.partitionStart);
    PutLe32(d + 192, number ? u.lowLength : u.partitionLength);
    ImplId(d + 196);
    Tag(d, 5, vdsBlock + seq - 1, 512);
    d += kBlock;
    ++seq;
  }

  PutLe32(d + 16, seq);  // logical volume descriptor
  CharSpec(d + 20);
  DString(d + 84, 128, label);
  PutLe32(d + 212, kBlock);
  RegId(d + 216, "*OSTA UDF Compliant", true, false);
  // Where the file set descriptor lies, counted from the start of partition 0.
  PutLongAd(d + 248, kBlock, u.metaStart - u.partitionStart);
  const uint16_t maps = low ? 2 : 1;
  PutLe32(d + 264, 6u * maps);
  PutLe32(d + 268, maps);
  ImplId(d + 272);
  PutLe32(d + 432, kUdfLvidBlocks * kBlock);
  PutLe32(d + 436, u.lvid);
  for (uint16_t i = 0; i < maps; ++i) {  // type 1 maps; reference i is partition i
    uint8_t* m = d + 440 + 6 * i;
    m[0] = 1;
    m[1] = 6;
    PutLe16(m + 2, 1);
    PutLe16(m + 4, i);
  }
  // The tag covers the fixed 440 bytes and the maps in use: 446 bytes for one partition, 452 for
  // two.
  Tag(d, 6, vdsBlock + seq - 1, 440 + 6u * maps);
  d += kBlock;
  ++seq;

  PutLe32(d + 16, seq);  // unallocated space descriptor
  // Just the fixed 24 bytes; the count of free extents stays 0.
  Tag(d, 7, vdsBlock + seq - 1, 24);
  d += kBlock;
  ++seq;

  Tag(d, 8, vdsBlock + seq - 1, 512);  // terminating descriptor
}

void BuildUdfLvid(const State& st, const UdfLayout& u, uint8_t* blocks) {
  std::memset(blocks, 0, size_t(kUdfLvidBlocks) * kBlock);
  BYTE date[7];
  VolumeDate(st, date);
  uint8_t* d = blocks;
  Timestamp(d + 16, date);
  // Marks the volume as properly closed, so a reader need not take it for one left half written.
  PutLe32(d + 28, 1);  // close
  PutLe64(d + 40, u.nextUniqueId);
  const uint32_t partitions = u.lowLength ? 2 : 1;
  PutLe32(d + 72, partitions);
  PutLe32(d + 76, 46);
  // Both tables have one 4-byte entry per partition, so everything after them moves with the
  // count: the sizes start at 84 and the implementation use at 88 for one partition, at 88 and 96
  // for two.
  uint8_t* sizes = d + 80 + 4 * partitions;  // after the free space table (all zero: nothing free)
  PutLe32(sizes, u.partitionLength);
  if (partitions == 2) PutLe32(sizes + 4, u.lowLength);
  uint8_t* use = sizes + 4 * partitions;
  ImplId(use);
  PutLe32(use + 32, u.files);
  PutLe32(use + 36, u.dirs);
  PutLe16(use + 40, kUdfRevision);
  PutLe16(use + 42, kUdfRevision);
  PutLe16(use + 44, kUdfRevision);
  Tag(d, 9, u.lvid, size_t(use + 46 - d));
  Tag(blocks + kBlock, 8, u.lvid + 1, 512);
}

// Returns count blocks from block from on, so the metadata can be made in parts of any size.
// Blocks in the window that belong to no structure stay zero.
std::string BuildUdfMeta(const State& st, const UdfLayout& u, uint32_t from, uint32_t count) {
  std::string out(size_t(count) * kBlock, '\0');
  uint8_t* base = reinterpret_cast<uint8_t*>(out.data());
  const uint32_t p = u.partitionStart;
  // Guards each use of at: a block outside the window would give a pointer outside the buffer.
  auto in = [&](uint32_t block) { return block >= from && block < from + count; };
  auto at = [&](uint32_t block) { return base + size_t(block - from) * kBlock; };
  BYTE date[7];
  VolumeDate(st, date);
  const std::u16string label = VolumeName(st);

  uint8_t* d = nullptr;
  if (in(u.metaStart)) {  // file set descriptor
    d = at(u.metaStart);
    Timestamp(d + 16, date);
    PutLe16(d + 28, 3);
    PutLe16(d + 30, 3);
    PutLe32(d + 32, 1);
    PutLe32(d + 36, 1);
    CharSpec(d + 48);
    DString(d + 112, 128, label);
    CharSpec(d + 240);
    DString(d + 304, 32, label);
    // The way into the tree: the root folder's file entry.
    PutLongAd(d + 400, kBlock, u.nodes[0].feBlock - p);
    RegId(d + 416, "*OSTA UDF Compliant", true, false);
    Tag(d, 256, u.metaStart - p, 512);
  }
  if (in(u.metaStart + 1)) Tag(at(u.metaStart + 1), 8, u.metaStart + 1 - p, 512);

  for (const UdfNode& n : u.nodes) {
    const uint32_t dirBlocks = n.directory ? (n.dirBytes + kBlock - 1) / kBlock : 0;
    const bool feIn = in(n.feBlock);
    // A folder's descriptors may cross the window's edge, so overlap is enough here, while a file
    // entry is one block and lies inside or outside as a whole.
    const bool dirIn = n.directory && n.dirBlock < from + count && n.dirBlock + dirBlocks > from;
    if (!feIn && !dirIn) continue;
    if (feIn) {
      d = at(n.feBlock);
      const BYTE* nd = n.node ? n.node->date : date;
      // ICB tag
      PutLe16(d + 16 + 4, 4);
      PutLe16(d + 16 + 8, 1);
      d[16 + 11] = n.directory ? 4 : 5;
      PutLe16(d + 16 + 18, 0);  // short allocation descriptors
      PutLe32(d + 36, 0xFFFFFFFF);
      PutLe32(d + 40, 0xFFFFFFFF);
      // Permission bits for owner, group and others: 0x14A5 is read and execute for each, 0x1084
      // read alone.
      PutLe32(d + 44, n.directory ? 0x14A5 : 0x1084);
      // Counts the identifier descriptors that point here: the one in the parent folder, and for a
      // folder the parent entry of each subfolder. A folder with 3 subfolders has 4.
      uint16_t links = 1;
      if (n.directory)
        for (int c : n.children) links = uint16_t(links + (u.nodes[size_t(c)].directory ? 1 : 0));
      PutLe16(d + 48, links);
      Timestamp(d + 72, nd);
      Timestamp(d + 84, nd);
      Timestamp(d + 96, nd);
      PutLe32(d + 108, 1);
      ImplId(d + 128);
      PutLe64(d + 160, n.uniqueId);
      std::vector<std::pair<uint32_t, uint32_t>> ads;  // length, block
      uint64_t length = 0;
      // Data of an earlier session lies in partition 1: long descriptors name it.
      const bool low = !n.directory && u.lowLength && FteLength(n.node) > 0 && n.node->start < p;
      // A block number inside this branch; it hides the byte pointer of the same name, which the
      // copy at the end of the loop uses.
      const uint32_t base = low ? u.lowStart : p;
      if (n.directory) {
        length = n.dirBytes;
        ads.push_back({n.dirBytes, n.dirBlock - p});
      } else {
        length = FteLength(n.node);
        std::vector<std::pair<uint32_t, uint32_t>> runs = ListedExtents(st, n.node);  // (first block, bytes)
        // With a single run the file's whole length is used and not the run's own, so the 0 here
        // does no harm.
        if (runs.empty() && length) runs.push_back({n.node->start, 0});
        for (size_t r = 0; r < runs.size(); ++r) {
          const uint64_t bytes = runs.size() == 1 ? length : runs[r].second;
          // Cuts a run into pieces one descriptor can hold. 2 GiB become two of 0x3FFFF800 bytes
          // and one of 4096, at block offsets 0, 524287 and 1048574; whole blocks per piece keep
          // off / kBlock exact.
          for (uint64_t off = 0; off < bytes; off += kMaxShortAd)
            ads.push_back({uint32_t(std::min<uint64_t>(bytes - off, kMaxShortAd)),
                           runs[r].first + uint32_t(off / kBlock) - base});
        }
      }
      // A file entry block holds (2048 - 176) / 8 = 234 short descriptors (234 GiB), or 117 long ones.
      const size_t adSize = low ? 16 : 8;
      if (ads.size() > (kBlock - 176) / adSize) ads.resize((kBlock - 176) / adSize);
      // Changes the type set above from short to long descriptors, which have room for a partition
      // number. It has to agree with adSize.
      if (low) PutLe16(d + 16 + 18, 1);
      uint64_t recorded = 0;
      for (size_t i = 0; i < ads.size(); ++i) {
        uint8_t* ad = d + 176 + adSize * i;
        PutLe32(ad, ads[i].first);
        PutLe32(ad + 4, ads[i].second);
        if (low) PutLe16(ad + 8, 1);
        recorded += (ads[i].first + kBlock - 1) / kBlock;
      }
      PutLe64(d + 56, length);
      PutLe64(d + 64, recorded);
      PutLe32(d + 172, uint32_t(ads.size() * adSize));
      Tag(d, 261, n.feBlock - p, 176 + ads.size() * adSize);
    }

    if (!dirIn) continue;
    // The folder's descriptors are all made even when the window holds a part of them, since each
    // one's offset depends on the sizes before it.
    std::string fids;
    auto fid = [&](uint8_t characteristics, const std::string& ident, const UdfNode& target) {
      const uint32_t offset = uint32_t(fids.size());
      const uint32_t size = FidSize(ident.size());
      fids.resize(fids.size() + size, '\0');
      // Taken after the resize, which may move the string's memory.
      uint8_t* f = reinterpret_cast<uint8_t*>(fids.data()) + offset;
      PutLe16(f + 16, 1);
      f[18] = characteristics;
      f[19] = uint8_t(ident.size());
      PutLongAd(f + 20, kBlock, target.feBlock - p);
      std::memcpy(f + 38, ident.data(), ident.size());
      // A descriptor may cross a block boundary; its tag names the block where it starts.
      Tag(f, 257, n.dirBlock + offset / kBlock - p, size);
    };
    // The parent entry: 0x02 for a folder and 0x08 for parent. The root's points back to the root.
    fid(0x0A, std::string(), u.nodes[size_t(n.parent)]);
    for (int c : n.children) {
      const UdfNode& ch = u.nodes[size_t(c)];
      fid(uint8_t((ch.directory ? 0x02 : 0) | (ch.hidden ? 0x01 : 0)), Compress(ch.name), ch);
    }
    // The part of the identifier descriptors that falls into the window.
    const uint64_t dirStart = uint64_t(n.dirBlock) * kBlock, winStart = uint64_t(from) * kBlock;
    // The overlap of the folder's bytes and the window, both as byte positions on the disc. With
    // the folder at block 100, 5000 bytes long, and a window of block 101 alone, the folder's
    // bytes 2048 to 4095 are copied.
    const uint64_t lo = std::max(dirStart, winStart);
    const uint64_t hi = std::min<uint64_t>(dirStart + fids.size(), winStart + out.size());
    if (hi > lo) std::memcpy(base + (lo - winStart), fids.data() + (lo - dirStart), size_t(hi - lo));
  }
  return out;
}

}  // namespace lumvol
