// The formatter's one volume: the trees the program links, the last layout, the boot catalogue.
#pragma once

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ChildList.h"
#include "FlatKeyMap.h"
#include "NodeSet.h"
#include "lumvol.h"

namespace lumvol {

constexpr uint32_t kBlock = 2048;
constexpr uint64_t kMaxExtentBytes = 0xFFFFF800ull;  // largest ISO 9660 extent, a whole number of blocks
constexpr uint32_t kMaxExtentBlocks = uint32_t(kMaxExtentBytes / kBlock);
constexpr int kMaxIsoDepth = 8;

// One directory record of a laid-out directory (a child, or one piece of a multi-extent file). Its
// identifier is made again from the node when it is needed (PutRecordIdent): the layout keeps no names.
struct DirRecord {
  FileTreeEntry* node = nullptr;
  uint32_t piece = 0;      // multi-extent piece number
  uint8_t identLength = 0;  // identifier bytes as on the disc (a record holds at most 222)
  uint8_t length = 0;      // record length (system use included)
  bool lastPiece = true;
  bool directory = false;
};

struct Dir {
  FileTreeEntry* node = nullptr;
  int parent = 0;          // index of the parent directory (root: 0)
  int level = 1;           // root 1
  std::string ident;       // path-table identifier (root: one zero byte)
  std::string selfSystemUse;  // system use of the "." record
  std::string upSystemUse;    // system use of the ".." records of its subdirectories
  std::vector<DirRecord> records;
  uint32_t extent = 0;
  uint32_t size = 0;       // bytes, whole blocks
  uint32_t subdirs = 0;    // directories laid out in it
};

struct ContinuationArea {
  std::string bytes;
  uint32_t extent = 0;
  std::pair<uint32_t, uint32_t> self{0, 0};  // an earlier session's folder's "." entries (length 0: none)
};

struct TreeLayout {
  bool joliet = false;
  std::string bootIdent;   // the boot image's record identifier in the root (not made from its node)
  std::vector<Dir> dirs;   // path-table order
  std::unordered_map<const FileTreeEntry*, int> dirIndex;
  uint32_t pathTableSize = 0;
  uint32_t pathL = 0, pathM = 0;
  // Rock Ridge entries that did not fit the records of a directory (CE) go on in its continuation area, laid
  // right after it, as readers that read a session front to back look for them (no record's part crosses a
  // block). By directory index, only the directories that have one.
  std::unordered_map<size_t, ContinuationArea> areas;
  // Each node's part of the continuation area of the directory holding its record (offset, length).
  std::unordered_map<const FileTreeEntry*, std::pair<uint32_t, uint32_t>> continued;
  // Earlier sessions' files whose records continue: their areas lie after their data.
  size_t fixedFilesContinued = 0;
  // Whether any file record is of a fixed node (most trees have none: no record need be asked).
  bool withFixedFiles = false;
};

// What occupies a run of blocks of the session, in block order.
enum class ItemKind {
  Pvd,
  BootRecord,
  JolietSvd,
  Terminator,
  Vrs,
  LinkTable,
  UdfMainVds,
  UdfReserveVds,
  UdfLvid,
  UdfAnchor,
  PathTable,    // index: 0 ISO L, 1 ISO M, 2 Joliet L, 3 Joliet M
  Directory,    // index: tree (0 ISO, 1 Joliet) * 0x10000000 + dir
  BootCatalog,
  UdfMeta,      // file set descriptor, file entries and UDF directories
  FileData,     // node
  Continuation, // a directory's Rock Ridge continuation area (index: the ISO 9660 tree's directory)
};

struct Item {
  uint32_t block = 0;
  uint32_t blocks = 0;
  ItemKind kind = ItemKind::FileData;
  int index = 0;
  FileTreeEntry* node = nullptr;
};

struct UdfLayout;  // Udf.h

struct Layout {
  bool valid = false;
  bool fatal = false;   // a violation that makes the image unwritable
  bool withFixed = false;  // fixed extents inside the session: the next layout may place them otherwise
  uint32_t start = 0;   // session start
  uint32_t end = 0;     // first block after the volume
  TreeLayout iso, joliet;
  bool withJoliet = false;
  bool withUdf = false;
  bool withBoot = false;
  uint32_t bootRecordBlock = 0, catalogBlock = 0, linkTableBlock = 0, linkTableBlocks = 0;
  uint32_t vrsBlock = 0;
  std::vector<std::pair<uint32_t, uint32_t>> linkPairs;  // filled after directories are placed
  std::vector<Item> items;  // block order
  uint32_t udfPartitionStart = 0;
  std::shared_ptr<UdfLayout> udf;
};

struct Violation {
  DWORD code;
  FileTreeEntry* node;
};

struct BootSetup {
  bool catalog = false;
  BYTE platform = 0;
  char id[25] = {};
  BOOTENTRY entry{};
};

// What the volume keeps of a linked node lives in the node's own formatter fields; the set of linked
// nodes says which nodes those fields are valid for (a copy of a linked node is not linked).
// Its link byte holds the folder bit and, only while a layout runs, the layout's marks of a file node: a
// file of the ISO 9660 tree, its data written by this volume, its data placed.
enum : BYTE { kLinkedFolder = 1, kLayoutIsoFile = 2, kLayoutData = 4, kLayoutPlaced = 8 };
// The serial's six bytes, low byte first, go as one copy (the byte-at-a-time form made the compiler shuffle
// each into place).
inline void SetLinkRecord(FileTreeEntry* n, uint64_t serial, bool folder) {
  n->linkFolder = folder ? kLinkedFolder : 0;
  if constexpr (std::endian::native == std::endian::big) serial = __builtin_bswap64(serial);
  std::memcpy(n->linkSerial, &serial, sizeof n->linkSerial);
}
inline uint64_t LinkSerial(const FileTreeEntry* n) {
  uint64_t serial = 0;
  std::memcpy(&serial, n->linkSerial, sizeof n->linkSerial);
  if constexpr (std::endian::native == std::endian::big) serial = __builtin_bswap64(serial);
  return serial;
}


struct State {
  VOLREC vol{};
  VIOLATION head{};
  std::vector<std::unique_ptr<VIOLATION>> violations;
  FileTreeEntry isoRoot{};
  FileTreeEntry jolietRoot{};
  std::unique_ptr<FileTreeEntry> bootNode;
  std::unordered_map<FileTreeEntry*, ChildList> children;  // linked folders
  // The folder each tree (0 ISO 9660, 1 Joliet) linked a node into last and its list: the program links a
  // folder's contents one after the other, in turns of the two trees. Forgotten when a folder goes.
  struct LastFolder {
    FileTreeEntry* folder = nullptr;
    ChildList* children = nullptr;
  } lastFolder[2];
  NodeSet linked;  // the linked nodes
  uint64_t linkSerial = 0;      // counts links
  uint64_t lastLayoutLink = 0;  // linkSerial when the last layout ran (0: none yet)
  IsoCallbacks callbacks{};
  bool haveCallbacks = false;
  bool joliet = true;
  bool udf = false;
  RockRidgeSource rockRidge = nullptr;
  ExtentSource extents = nullptr;
  SelfSystemUseSource selfSystemUse = nullptr;
  int speedFactor = 0;
  std::unordered_map<WORD, DWORD> options;
  BootSetup boot;
  Layout layout;
  bool result = true;
};

// The volume, or null between IsoFmtReset and IsoFmtInit.
State* Volume();

// The volume's creation date as a 7-byte record date (roots and the boot image carry it).
inline void CopyVolumeDate(const VOLREC& v, BYTE date[7]) {
  std::memcpy(date, v.creationDate, 6);
  date[6] = v.creationDate[7];
}

// Zero blocks the program appends to a volume of this many blocks to make the track (its run-out).
inline uint64_t RunOutBlocks(uint64_t volumeBlocks) { return volumeBlocks >= 150 ? 150 : 300; }

// Data start of a file node as it appears on the disc (twins share their ISO node's extent).
inline uint32_t DataStart(const FileTreeEntry* node) { return node->start; }

// The extents (first block, bytes) the program lists for a fixed file node; empty for one run from its start.
std::vector<std::pair<uint32_t, uint32_t>> ListedExtentsOfFixed(const State& st, const FileTreeEntry* node);
inline std::vector<std::pair<uint32_t, uint32_t>> ListedExtents(const State& st, const FileTreeEntry* node) {
  if (!st.extents || !(node->flags & FTE_FIXED)) return {};  // most nodes: asked without a call
  return ListedExtentsOfFixed(st, node);
}

// A Joliet node's name as it goes on the disc: UCS-2, a character outside the BMP as "_".
std::u16string JolietName(const FileTreeEntry* node);

// Writes a record's identifier as on the disc, as the layout made it from the node, to out (room for
// kMaxIdentBytes); returns its bytes.
size_t PutRecordIdent(char* out, const State& st, const TreeLayout& tree, const DirRecord& r);

// Layout steps (Layout.cpp, Directories.cpp).
int RunLayout(State& st);
void BuildTree(State& st, TreeLayout& tree, FileTreeEntry* root, std::vector<Violation>& violations);
std::string BuildDirectoryBlocks(const State& st, const TreeLayout& tree, const Dir& dir);
// The same into base: dir.size bytes, zero.
void BuildDirectoryBlocksInto(const State& st, const TreeLayout& tree, const Dir& dir, uint8_t* base);
std::string BuildPathTable(const TreeLayout& tree, bool bigEndian);
inline uint32_t RecordLength(size_t identLength, size_t systemUseLength) {
  return uint32_t(33 + identLength + ((identLength & 1) ? 0 : 1) + systemUseLength);  // even, padded after the identifier
}

// Descriptors (Descriptors.cpp).
void BuildPvd(const State& st, uint8_t* block);
void BuildJolietSvd(const State& st, uint8_t* block);
void BuildTerminator(uint8_t* block);
void BuildBootRecord(const State& st, uint8_t* block);
void BuildBootCatalog(const State& st, uint8_t* block);
void BuildVrs(uint8_t* blocks);  // three blocks
std::string BuildLinkTable(const Layout& layout);
uint32_t LinkTableBlocks(size_t pairs);
void PutIsoDate17(uint8_t* p, const BYTE date[8]);

// Write pass (WritePass.cpp).
// keepLayout: the last layout stands when it is still valid and placed no fixed extent.
int RunWrite(State& st, bool rawMode, bool keepLayout = false);

}  // namespace lumvol
