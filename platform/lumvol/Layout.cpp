// Layout: where every structure and every file's data goes, and the violations of the tree.
#include <algorithm>
#include <cstring>

#include "Udf.h"
#include "VolumeState.h"

namespace lumvol {

namespace {

using Range = std::pair<uint64_t, uint64_t>;  // blocks [first, second)

// Fixed extents inside the session. `nestable` ones may lie inside the data of a placed file (a hybrid
// volume's files inside its volume file); nothing else ever shares blocks with a fixed extent.
struct FixedExtents {
  std::vector<Range> hard;
  std::vector<Range> nestable;
};

// Hands out runs of blocks in increasing order, around the fixed extents inside the session.
class Allocator {
 public:
  Allocator(uint64_t cursor, const FixedExtents& fixed) : cursor_(cursor) {
    std::vector<Range> ranges = fixed.hard;
    std::sort(ranges.begin(), ranges.end());
    for (auto& r : ranges) {  // merge
      if (!hard_.empty() && r.first <= hard_.back().second)
        hard_.back().second = std::max(hard_.back().second, r.second);
      else
        hard_.push_back(r);
    }
    nestable_ = fixed.nestable;
    std::sort(nestable_.begin(), nestable_.end());
    uint64_t reach = 0;
    for (const Range& r : nestable_) reachTo_.push_back(reach = std::max(reach, r.second));
  }

  // First block of n free blocks at or after the cursor. A nestable extent that lies wholly inside the
  // extent `container` had at the last layout, when the container lands there again, is part of its data.
  uint64_t Take(uint64_t n, const FileTreeEntry* container = nullptr) {
    uint64_t c = cursor_;
    for (;;) {
      auto it = std::upper_bound(hard_.begin(), hard_.end(), c, [](uint64_t v, const Range& r) { return v < r.second; });
      if (it != hard_.end() && it->first < c + n) {
        c = it->second;
        continue;
      }
      const uint64_t blocker = NestableBlocker(c, n, container);
      if (blocker == 0) break;
      c = blocker;
    }
    cursor_ = c + n;
    return c;
  }

  uint64_t cursor() const { return cursor_; }
  void set_cursor(uint64_t c) { cursor_ = std::max(cursor_, c); }

 private:
  // End of the first nestable extent that keeps [c, c + n) from being used, or 0.
  uint64_t NestableBlocker(uint64_t c, uint64_t n, const FileTreeEntry* container) const {
    auto i = size_t(std::upper_bound(reachTo_.begin(), reachTo_.end(), c) - reachTo_.begin());
    for (; i < nestable_.size() && nestable_[i].first < c + n; ++i) {
      const Range& r = nestable_[i];
      if (r.second <= c) continue;
      const bool nested = container && container->start == c && r.first >= c && r.second <= c + n;
      if (!nested) return r.second;
    }
    return 0;
  }

  uint64_t cursor_;
  std::vector<Range> hard_;
  std::vector<Range> nestable_;
  std::vector<uint64_t> reachTo_;  // running maximum of nestable_[i].second
};

bool Overlaps(const FixedExtents& fixed, uint64_t from, uint64_t to) {
  for (const std::vector<Range>* list : {&fixed.hard, &fixed.nestable})
    for (const Range& r : *list)
      if (r.first < to && r.second > from) return true;
  return false;
}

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

// A fixed extent may nest only when it was linked before the last layout: the program then placed it
// inside a file's data as that layout laid the file out. One linked since can only be an obstacle.
void CollectFixed(const State& st, const TreeLayout& tree, uint32_t sessionStart, FixedExtents& out) {
  if (!tree.withFixedFiles) return;
  for (const Dir& d : tree.dirs)
    for (const DirRecord& r : d.records) {
      if (r.directory || r.piece != 0 || !(r.node->flags & FTE_FIXED)) continue;
      uint64_t len = BlocksOf(FteLength(r.node));
      uint64_t from = r.node->start, to = from + len;
      if (len == 0 || to <= sessionStart) continue;
      const bool linked = st.linked.Contains(r.node);
      const bool nestable = st.lastLayoutLink != 0 && linked && LinkSerial(r.node) <= st.lastLayoutLink;
      (nestable ? out.nestable : out.hard).push_back({std::max<uint64_t>(from, sessionStart), to});
    }
}

}  // namespace

int RunLayout(State& st) {
  Layout& l = st.layout;
  l = Layout{};
  std::vector<Violation> violations;
  const uint32_t s = st.vol.sessionStart;
  l.start = s;
  for (FileTreeEntry* root : {&st.isoRoot, &st.jolietRoot}) CopyVolumeDate(st.vol, root->date);
  if (st.bootNode) CopyVolumeDate(st.vol, st.bootNode->date);
  l.withJoliet = st.joliet;
  l.withUdf = st.udf;
  l.withBoot = st.bootNode != nullptr;

  l.iso.joliet = false;
  BuildTree(st, l.iso, &st.isoRoot, violations);
  if (l.withJoliet) {
    l.joliet.joliet = true;
    BuildTree(st, l.joliet, &st.jolietRoot, violations);
  }

  // Which nodes carry data, and which Joliet nodes share their twin's: marks in the nodes themselves, so
  // that no list of nodes is sorted or looked up.
  size_t dataCount = 0;
  std::vector<FileTreeEntry*> sharing;
  // The ISO 9660 tree's files are all marked before the Joliet tree is read.
  for (const TreeLayout* tree : {&l.iso, &l.joliet})
    for (const Dir& d : tree->dirs)
      for (const DirRecord& r : d.records) {
        if (r.directory || r.piece != 0) continue;
        FileTreeEntry* n = r.node;
        if (tree == &l.iso) n->linkFolder |= kLayoutIsoFile;
        if ((n->flags & FTE_FIXED) || n == st.bootNode.get()) continue;  // the boot image goes first
        if (tree == &l.joliet && (n->flags & FTE_TWIN) && n->twin && (n->twin->linkFolder & kLayoutIsoFile)) {
          sharing.push_back(n);
          continue;
        }
        if (!(n->linkFolder & kLayoutData)) ++dataCount;
        n->linkFolder |= kLayoutData;
      }

  // Joliet folders that have an ISO 9660 twin go into the link table.
  size_t pairs = 0;
  if (l.withJoliet)
    for (const Dir& d : l.joliet.dirs) {
      FileTreeEntry* twin = d.node == &st.jolietRoot ? &st.isoRoot : ((d.node->flags & FTE_TWIN) ? d.node->twin : nullptr);
      if (twin && l.iso.dirIndex.count(twin)) ++pairs;
    }

  FixedExtents fixed;
  CollectFixed(st, l.iso, s, fixed);
  if (l.withJoliet) CollectFixed(st, l.joliet, s, fixed);
  l.withFixed = !fixed.hard.empty() || !fixed.nestable.empty();
  st.lastLayoutLink = st.linkSerial;

  std::shared_ptr<UdfLayout> udf;
  if (l.withUdf) udf = PlanUdf(st, l);

  l.items.reserve(dataCount + l.iso.dirs.size() + l.joliet.dirs.size() + 24);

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
  if (Overlaps(fixed, s, b) || (l.withUdf && Overlaps(fixed, uint64_t(s) + 256, uint64_t(s) + 257))) {
    violations.push_back({ISOV_GAP, nullptr});
    l.fatal = true;
  }
  if (l.withUdf) {  // the anchor at session start + 256 stays free
    fixed.hard.push_back({uint64_t(s) + 256, uint64_t(s) + 257});
    alloc = Allocator(b, fixed);
    udf->anchor = s + 256;
    if (b > uint64_t(s) + 256) {
      violations.push_back({ISOV_ALLOCATION, nullptr});
      l.fatal = true;
    }
  }

  auto item = [&](ItemKind kind, uint64_t blocks, int index, FileTreeEntry* node) -> uint32_t {
    uint64_t at = alloc.Take(blocks, kind == ItemKind::FileData && node != st.bootNode.get() ? node : nullptr);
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
      if (const auto area = tree.areas.find(i); t == 0 && area != tree.areas.end())
        area->second.extent = item(ItemKind::Continuation, BlocksOf(area->second.bytes.size()), int(i), nullptr);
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
  size_t placedCount = 0;
  auto place = [&](FileTreeEntry* n) {
    if (!(n->linkFolder & kLayoutData) || (n->linkFolder & kLayoutPlaced)) return;
    n->linkFolder |= kLayoutPlaced;
    ++placedCount;
    uint64_t blocks = BlocksOf(FteLength(n));
    n->start = blocks ? item(ItemKind::FileData, blocks, 0, n) : 0;
  };
  size_t guard = st.linked.Size() + 1;
  for (FileTreeEntry* n = st.vol.firstPlaced; n && guard; n = n->next, --guard) place(n);
  if (placedCount != dataCount)  // nodes the placement list does not reach: tree order
    for (const TreeLayout* tree : {&l.iso, &l.joliet})
      for (const Dir& d : tree->dirs)
        for (const DirRecord& r : d.records) place(r.node);
  for (FileTreeEntry* n : sharing) n->start = n->twin->start;
  for (const TreeLayout* tree : {&l.iso, &l.joliet})
    for (const Dir& d : tree->dirs)
      for (const DirRecord& r : d.records) r.node->linkFolder &= kLinkedFolder;  // the marks go

  // Zero-filled fixed extents inside the session that no other data covers.
  uint64_t end = alloc.cursor();
  for (const std::vector<Range>* list : {&fixed.hard, &fixed.nestable})
    for (const auto& [from, to] : *list) {
      if (l.withUdf && from == uint64_t(s) + 256) continue;
      end = std::max(end, to);
    }
  if (l.withUdf) {
    // The track is the volume plus the run-out the program appends, and readers look for the closing
    // anchor at the track's last block N or at N - 256. One anchor goes to N - 256 of the track, one on the
    // volume's own last block (N when the volume is read without its run-out).
    l.items.push_back(Item{uint32_t(s + 256), 1, ItemKind::UdfAnchor, 0, nullptr});
    udf->lastAnchor = uint32_t(end);
    l.items.push_back(Item{uint32_t(end), 1, ItemKind::UdfAnchor, 1, nullptr});
    const uint64_t volumeEnd = end + 257 - RunOutBlocks(end - s);  // a UDF volume is longer than 150 blocks
    l.items.push_back(Item{uint32_t(volumeEnd - 1), 1, ItemKind::UdfAnchor, 2, nullptr});
    end = volumeEnd;
  }
  if (end > 0xFFFFFFFFull) {
    violations.push_back({ISOV_ALLOCATION, nullptr});
    l.fatal = true;
    end = s;
  }
  l.end = uint32_t(end);

  if (l.withUdf) {
    // The partition maps this session's UDF structures and file data, up to the closing anchor. Data of
    // earlier sessions lies below the session's own descriptors: a partition of its own maps it, so that
    // neither partition covers a descriptor.
    uint32_t p = udf->metaStart;
    uint64_t lowFrom = UINT64_MAX, lowTo = 0;
    for (const UdfNode& un : udf->nodes) {
      if (un.directory || !un.node || FteLength(un.node) == 0) continue;
      const uint32_t start = un.node->start;
      if (start < s) {
        lowFrom = std::min<uint64_t>(lowFrom, start);
        lowTo = std::max(lowTo, start + BlocksOf(FteLength(un.node)));
      } else {
        p = std::min(p, start);
      }
    }
    if (lowTo > lowFrom) {
      udf->lowStart = uint32_t(lowFrom);
      udf->lowLength = uint32_t(std::min<uint64_t>(lowTo, s) - lowFrom);
    }
    udf->partitionStart = p;
    udf->partitionLength = udf->lastAnchor - p;  // the closing anchors stay outside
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
