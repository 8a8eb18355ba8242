// Layout: where every structure and every file's data goes, and the violations of the tree.
#include <algorithm>
#include <cstring>

#include "Udf.h"
#include "VolumeState.h"

namespace lumvol {

namespace {

// Hands out runs of blocks in increasing order, around the fixed extents inside the session.
class Allocator {
 public:
  Allocator(uint64_t cursor, std::vector<std::pair<uint64_t, uint64_t>> ranges) : cursor_(cursor) {
    std::sort(ranges.begin(), ranges.end());
    for (auto& r : ranges) {  // merge
      if (!ranges_.empty() && r.first <= ranges_.back().second)
        ranges_.back().second = std::max(ranges_.back().second, r.second);
      else
        ranges_.push_back(r);
    }
  }

  // First block of n free blocks at or after the cursor. A fixed extent that lies wholly inside the node's
  // extent of the last layout, when the node lands there again, is part of the node's own data.
  uint64_t Take(uint64_t n, const FileTreeEntry* node = nullptr) {
    uint64_t c = cursor_;
    for (;;) {
      auto it = std::upper_bound(ranges_.begin(), ranges_.end(), std::make_pair(c, UINT64_MAX));
      if (it != ranges_.begin() && std::prev(it)->second > c) --it;
      bool moved = false;
      for (; it != ranges_.end() && it->first < c + n; ++it) {
        if (it->second <= c) continue;
        const bool nested = node && node->start == c && it->first >= c && it->second <= c + n;
        if (nested) continue;
        c = it->second;
        moved = true;
        break;
      }
      if (!moved) break;
    }
    cursor_ = c + n;
    return c;
  }

  uint64_t cursor() const { return cursor_; }
  void set_cursor(uint64_t c) { cursor_ = std::max(cursor_, c); }

  bool Overlaps(uint64_t from, uint64_t to) const {
    for (auto& r : ranges_)
      if (r.first < to && r.second > from) return true;
    return false;
  }

 private:
  uint64_t cursor_;
  std::vector<std::pair<uint64_t, uint64_t>> ranges_;
};

uint64_t BlocksOf(uint64_t bytes) { return (bytes + kBlock - 1) / kBlock; }

void PublishViolations(State& st, const std::vector<Violation>& found) {
  st.violations.clear();
  VIOLATION* prev = &st.head;
  prev->next = nullptr;
  for (const Violation& v : found) {
    auto rec = std::make_unique<VIOLATION>();
    rec->code = v.code;
    rec->node = v.node;
    prev->next = rec.get();
    prev = rec.get();
    st.violations.push_back(std::move(rec));
  }
}

void CollectFixed(const TreeLayout& tree, uint32_t sessionStart, std::vector<std::pair<uint64_t, uint64_t>>& out) {
  for (const Dir& d : tree.dirs)
    for (const DirRecord& r : d.records) {
      if (r.directory || r.piece != 0 || !(r.node->flags & FTE_FIXED)) continue;
      uint64_t len = BlocksOf(FteLength(r.node));
      uint64_t from = r.node->start, to = from + len;
      if (len == 0 || to <= sessionStart) continue;
      out.push_back({std::max<uint64_t>(from, sessionStart), to});
    }
}

}  // namespace

uint32_t DataStart(const FileTreeEntry* node) { return node->start; }

int RunLayout(State& st) {
  Layout& l = st.layout;
  l = Layout{};
  std::vector<Violation> violations;
  const uint32_t s = st.vol.sessionStart;
  l.start = s;
  for (FileTreeEntry* root : {&st.isoRoot, &st.jolietRoot}) {
    std::memcpy(root->date, st.vol.creationDate, 6);
    root->date[6] = st.vol.creationDate[7];
  }
  l.withJoliet = st.joliet;
  l.withUdf = st.udf;
  l.withBoot = st.bootNode != nullptr;

  l.iso.joliet = false;
  BuildTree(st, l.iso, &st.isoRoot, violations);
  if (l.withJoliet) {
    l.joliet.joliet = true;
    BuildTree(st, l.joliet, &st.jolietRoot, violations);
  }

  // Which nodes carry data, and which Joliet nodes share their twin's.
  std::vector<FileTreeEntry*> sharing;
  {
    std::vector<const FileTreeEntry*> isoFiles;
    for (const Dir& d : l.iso.dirs)
      for (const DirRecord& r : d.records)
        if (!r.directory && r.piece == 0) isoFiles.push_back(r.node);
    std::sort(isoFiles.begin(), isoFiles.end());
    for (const TreeLayout* tree : {&l.iso, &l.joliet})
      for (const Dir& d : tree->dirs)
        for (const DirRecord& r : d.records) {
          if (r.directory || r.piece != 0) continue;
          FileTreeEntry* n = r.node;
          if ((n->flags & FTE_FIXED) || n == st.bootNode.get()) continue;  // the boot image goes first
          if (tree == &l.joliet && (n->flags & FTE_TWIN) && n->twin &&
              std::binary_search(isoFiles.begin(), isoFiles.end(), n->twin)) {
            sharing.push_back(n);
            continue;
          }
          l.dataNodes.push_back(n);
        }
    std::sort(l.dataNodes.begin(), l.dataNodes.end());
    l.dataNodes.erase(std::unique(l.dataNodes.begin(), l.dataNodes.end()), l.dataNodes.end());
  }

  // Joliet folders that have an ISO 9660 twin go into the link table.
  size_t pairs = 0;
  if (l.withJoliet)
    for (const Dir& d : l.joliet.dirs) {
      FileTreeEntry* twin = d.node == &st.jolietRoot ? &st.isoRoot : ((d.node->flags & FTE_TWIN) ? d.node->twin : nullptr);
      if (twin && l.iso.dirIndex.count(twin)) ++pairs;
    }

  std::vector<std::pair<uint64_t, uint64_t>> fixed;
  CollectFixed(l.iso, s, fixed);
  if (l.withJoliet) CollectFixed(l.joliet, s, fixed);

  std::shared_ptr<UdfLayout> udf;
  if (l.withUdf) udf = PlanUdf(st, l);

  l.items.reserve(l.dataNodes.size() + l.iso.dirs.size() + l.joliet.dirs.size() + 24);

  // Fixed structures from the session start on.
  uint64_t b = uint64_t(s) + 16;
  auto fixedItem = [&](ItemKind kind, uint32_t blocks, int index = 0) {
    Item it;
    it.block = uint32_t(b);
    it.blocks = blocks;
    it.kind = kind;
    it.index = index;
    l.items.push_back(it);
    b += blocks;
    return it.block;
  };
  fixedItem(ItemKind::Pvd, 1);
  if (l.withBoot) l.bootRecordBlock = fixedItem(ItemKind::BootRecord, 1);
  if (l.withJoliet) fixedItem(ItemKind::JolietSvd, 1);
  fixedItem(ItemKind::Terminator, 1);
  if (l.withUdf) l.vrsBlock = fixedItem(ItemKind::Vrs, 3);
  if (l.withJoliet) {
    l.linkTableBlocks = LinkTableBlocks(pairs);
    l.linkTableBlock = fixedItem(ItemKind::LinkTable, l.linkTableBlocks);
  }
  if (l.withUdf) {
    udf->mainVds = fixedItem(ItemKind::UdfMainVds, kUdfVdsBlocks);
    udf->reserveVds = fixedItem(ItemKind::UdfReserveVds, kUdfVdsBlocks);
    udf->lvid = fixedItem(ItemKind::UdfLvid, kUdfLvidBlocks);
  }
  Allocator alloc(b, fixed);
  if (alloc.Overlaps(s, b) || (l.withUdf && alloc.Overlaps(uint64_t(s) + 256, uint64_t(s) + 257))) {
    violations.push_back({ISOV_GAP, nullptr});
    l.fatal = true;
  }
  if (l.withUdf) {  // the anchor at session start + 256 stays free
    fixed.push_back({uint64_t(s) + 256, uint64_t(s) + 257});
    alloc = Allocator(b, fixed);
    udf->anchor = s + 256;
    if (b > uint64_t(s) + 256) {
      violations.push_back({ISOV_ALLOCATION, nullptr});
      l.fatal = true;
    }
  }

  auto item = [&](ItemKind kind, uint64_t blocks, int index, FileTreeEntry* node) -> uint32_t {
    uint64_t at = alloc.Take(blocks, kind == ItemKind::FileData ? node : nullptr);
    Item it;
    it.block = uint32_t(at);
    it.blocks = uint32_t(blocks);
    it.kind = kind;
    it.index = index;
    it.node = node;
    l.items.push_back(it);
    return uint32_t(at);
  };

  // Path tables, then the directories of each tree in path-table order.
  l.iso.pathL = item(ItemKind::PathTable, BlocksOf(l.iso.pathTableSize), 0, nullptr);
  l.iso.pathM = item(ItemKind::PathTable, BlocksOf(l.iso.pathTableSize), 1, nullptr);
  if (l.withJoliet) {
    l.joliet.pathL = item(ItemKind::PathTable, BlocksOf(l.joliet.pathTableSize), 2, nullptr);
    l.joliet.pathM = item(ItemKind::PathTable, BlocksOf(l.joliet.pathTableSize), 3, nullptr);
  }
  for (int t = 0; t < (l.withJoliet ? 2 : 1); ++t) {
    TreeLayout& tree = t == 0 ? l.iso : l.joliet;
    for (size_t i = 0; i < tree.dirs.size(); ++i) {
      Dir& d = tree.dirs[i];
      d.extent = item(ItemKind::Directory, d.size / kBlock, t * 0x10000000 + int(i), d.node);
      if (!(d.node->flags & FTE_FIXED)) d.node->start = d.extent;
    }
  }
  if (l.withBoot) l.catalogBlock = item(ItemKind::BootCatalog, 1, 0, nullptr);

  if (l.withUdf) {
    alloc.set_cursor(uint64_t(s) + 257);
    uint32_t metaStart = item(ItemKind::UdfMeta, udf->metaBlocks, 0, nullptr);
    PlaceUdf(*udf, metaStart);
  }

  // File data: the boot image first, then the placement list.
  if (l.withBoot) {
    FileTreeEntry* boot = st.bootNode.get();
    uint64_t blocks = BlocksOf(FteLength(boot));
    boot->start = blocks ? item(ItemKind::FileData, blocks, 0, boot) : 0;
  }
  std::vector<bool> placed(l.dataNodes.size());
  size_t placedCount = 0;
  auto place = [&](FileTreeEntry* n) {
    auto it = std::lower_bound(l.dataNodes.begin(), l.dataNodes.end(), n);
    if (it == l.dataNodes.end() || *it != n) return;
    const size_t i = size_t(it - l.dataNodes.begin());
    if (placed[i]) return;
    placed[i] = true;
    ++placedCount;
    uint64_t blocks = BlocksOf(FteLength(n));
    n->start = blocks ? item(ItemKind::FileData, blocks, 0, n) : 0;
  };
  size_t guard = st.linked.size() + 1;
  for (FileTreeEntry* n = st.vol.firstPlaced; n && guard; n = n->next, --guard) place(n);
  if (placedCount != l.dataNodes.size())  // nodes the placement list does not reach: tree order
    for (const TreeLayout* tree : {&l.iso, &l.joliet})
      for (const Dir& d : tree->dirs)
        for (const DirRecord& r : d.records) place(r.node);
  for (FileTreeEntry* n : sharing) n->start = n->twin->start;

  // Zero-filled fixed extents inside the session that no other data covers.
  uint64_t end = alloc.cursor();
  for (auto& [from, to] : fixed) {
    if (l.withUdf && from == uint64_t(s) + 256) continue;
    end = std::max(end, to);
  }
  if (l.withUdf) {
    l.items.push_back(Item{uint32_t(s + 256), 1, ItemKind::UdfAnchor, 0, nullptr});
    udf->lastAnchor = uint32_t(end);
    l.items.push_back(Item{uint32_t(end), 1, ItemKind::UdfAnchor, 1, nullptr});
    ++end;
  }
  if (end > 0xFFFFFFFFull) {
    violations.push_back({ISOV_ALLOCATION, nullptr});
    l.fatal = true;
    end = s;
  }
  l.end = uint32_t(end);

  if (l.withUdf) {
    uint32_t p = udf->metaStart;
    for (const UdfNode& un : udf->nodes)
      if (!un.directory && un.node && FteLength(un.node) > 0) p = std::min(p, un.node->start);
    udf->partitionStart = p;
    udf->partitionLength = udf->lastAnchor - p;  // the closing anchor stays outside
    l.udf = udf;
    l.udfPartitionStart = p;
  }

  // Link table pairs in Joliet path-table order.
  if (l.withJoliet)
    for (const Dir& d : l.joliet.dirs) {
      FileTreeEntry* twin = d.node == &st.jolietRoot ? &st.isoRoot : ((d.node->flags & FTE_TWIN) ? d.node->twin : nullptr);
      auto it = twin ? l.iso.dirIndex.find(twin) : l.iso.dirIndex.end();
      if (it != l.iso.dirIndex.end()) l.linkPairs.push_back({d.extent, l.iso.dirs[it->second].extent});
    }

  std::stable_sort(l.items.begin(), l.items.end(), [](const Item& a, const Item& b) { return a.block < b.block; });
  st.vol.endBlock = l.end;

  for (const Violation& v : violations)
    if (v.code == ISOV_NOT_UNIQUE || v.code == ISOV_RECORD_SIZE || v.code == ISOV_ALLOCATION || v.code == ISOV_GAP)
      l.fatal = true;
  PublishViolations(st, violations);
  l.valid = true;
  st.result = violations.empty();
  return violations.empty() ? 0 : 1;
}

}  // namespace lumvol
