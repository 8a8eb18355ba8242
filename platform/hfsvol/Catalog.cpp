// The catalog B-tree: the n-th entry of a folder (continuing from the last one), an entry by name, and the walk
// over every leaf record. Nodes are checked as they are read; depth and leaf chains are bounded.
#include <cstring>

#include "HfsState.h"

namespace hfsvol {
namespace {

constexpr int kMaxDepth = 16;

struct CatalogKey {
  DWORD parent = 0;
  const BYTE* name = nullptr;  // Pascal string, at most 31 characters, inside the node
};

bool ParseKey(const BYTE* rec, size_t len, CatalogKey* key) {
  if (len < 7 || rec[0] < 6) return false;
  const BYTE nameLength = rec[6];
  if (nameLength > 31 || size_t(7) + nameLength > size_t(rec[0]) + 1 || size_t(7) + nameLength > len) return false;
  key->parent = Get32(rec + 2);
  key->name = rec + 6;
  return true;
}

// Order of (parent, name) keys; an empty name sorts before every name of the folder.
int CompareKeys(DWORD parent1, const BYTE* name1, DWORD parent2, const BYTE* name2) {
  if (parent1 != parent2) return parent1 < parent2 ? -1 : 1;
  return CompareHfsNames(name1, name2);
}

Node& LeafBuffer() {
  static Node node;
  return node;
}

// The chain of map nodes that continues the header node's allocation map: every link in the catalog, every
// node a map node (type 2), no loop.
int CheckMapNodes(Volume& v, DWORD n) {
  const DWORD total = v.catalogSize / kNodeSize;
  Node node;
  for (DWORD visited = 0; n != 0; ++visited) {
    if (visited >= total) return HFS_DAMAGED;
    const int rc = ReadNode(v, HFS_AREA_CATALOG, n, node);
    if (rc != HFS_OK) return rc;
    if (node.type != 2) return HFS_BAD_HEADER_NODE;
    n = node.fLink;
  }
  return HFS_OK;
}

int ReadHeader(Volume& v, DWORD* root, DWORD* firstLeaf) {
  Node node;
  int rc = ReadNode(v, HFS_AREA_CATALOG, 0, node);
  if (rc != HFS_OK) {
    if (rc != HFS_DAMAGED) std::printf("Q9volRead from CT, refNum %d returned %d.\n", v.refNum, rc);
    return rc;
  }
  // A header node has no back link; its forward link leads to the map nodes of larger trees.
  if (Get32(node.bytes + 4) != 0 || node.type != 1 || node.records < 1) return HFS_BAD_HEADER_NODE;
  if (root) *root = Get32(node.bytes + 16);
  if (firstLeaf) *firstLeaf = Get32(node.bytes + 24);
  return CheckMapNodes(v, node.fLink);
}

// Descends from the root to the leaf that holds the key (or the first key after it); the leaf lands in out.
int Descend(Volume& v, DWORD root, DWORD parent, const BYTE* name, Node& out, DWORD* leafNumber) {
  if (root == 0) return HFS_NOT_FOUND;
  DWORD n = root;
  for (int depth = 0; depth <= kMaxDepth; ++depth) {
    int rc = ReadNode(v, HFS_AREA_CATALOG, n, out);
    if (rc != HFS_OK) return rc;
    if (out.type == 0xFF) {
      *leafNumber = n;
      return HFS_OK;
    }
    if (out.type != 0 || out.records == 0) return HFS_DAMAGED;
    DWORD child = 0;
    for (int i = 0; i < out.records; ++i) {
      const BYTE *rec = nullptr, *data = nullptr;
      size_t len = 0, dataLen = 0;
      CatalogKey key;
      if (!out.Record(i, &rec, &len) || !ParseKey(rec, len, &key) || !SplitRecord(rec, len, &data, &dataLen) ||
          dataLen < 4)
        return HFS_DAMAGED;
      if (i > 0 && CompareKeys(key.parent, key.name, parent, name) > 0) break;
      child = Get32(data);  // the first child also takes keys below every separator
    }
    if (child == 0 || child == n) return HFS_DAMAGED;
    n = child;
  }
  return HFS_DAMAGED;  // deeper than any real catalog
}

void FillFromRecord(HFS_CATINFO* info, const CatalogKey& key, const BYTE* d, size_t dataLen) {
  info->result = HFS_OK;
  if (info->name) {
    std::memset(info->name, 0, 32);
    std::memcpy(info->name, key.name, size_t(key.name[0]) + 1);
  }
  info->fRefNum = 0;
  info->access = 0;
  info->parentId = key.parent;
  if (d[0] == 1 && dataLen >= 70) {
    info->attributes = kHfsAttrFolder;
    info->valence = Get16(d + 4);
    info->dirId = Get32(d + 6);
    info->createDate = Get32(d + 10);
    info->modifyDate = Get32(d + 14);
    info->backupDate = Get32(d + 18);
    std::memcpy(info->folderUserInfo, d + 22, 16);
    std::memcpy(info->extFinderInfo, d + 38, 16);
    info->finderFlags = Get16(d + 22 + 8);
    info->fileType = info->fileCreator = 0;
    info->dataLogicalLength = info->dataPhysicalLength = info->rsrcLogicalLength = info->rsrcPhysicalLength = 0;
    info->dataStartBlock = info->rsrcStartBlock = 0;
    info->fileFlags = 0;
    info->clumpSize = 0;
    return;
  }
  info->fileFlags = d[2];
  info->attributes = BYTE(d[2] & kHfsAttrLocked);  // only bit 0 is the lock
  info->fileType = Get32(d + 4);
  info->fileCreator = Get32(d + 8);
  info->finderFlags = Get16(d + 12);
  info->finderLocation = Get32(d + 14);
  info->finderFolder = Get16(d + 18);
  info->dirId = Get32(d + 20);
  info->dataStartBlock = Get16(d + 24);
  info->dataLogicalLength = Get32(d + 26);
  info->dataPhysicalLength = Get32(d + 30);
  info->rsrcStartBlock = Get16(d + 34);
  info->rsrcLogicalLength = Get32(d + 36);
  info->rsrcPhysicalLength = Get32(d + 40);
  info->createDate = Get32(d + 44);
  info->modifyDate = Get32(d + 48);
  info->backupDate = Get32(d + 52);
  std::memcpy(info->extFinderInfo, d + 56, 16);
  info->clumpSize = Get16(d + 72);
  info->valence = 0;
}

// Whether a leaf record is a folder or file entry (thread records are skipped).
bool EntryRecord(const BYTE* data, size_t dataLen) {
  return (data[0] == 1 && dataLen >= 70) || (data[0] == 2 && dataLen >= 102);
}

// Scans leaf records from (leaf, record) on for the folder's entries. skip counts entries to pass over before the
// match (index requests); name, when given, must compare equal. The cursor follows the scan.
int Scan(Volume& v, Node& leaf, DWORD leafNumber, int record, HFS_CATINFO* info, const BYTE* name, int skip) {
  Cursor& c = CatalogCursor();
  const DWORD total = v.catalogSize / kNodeSize;
  for (;; ++c.leavesVisited) {
    if (c.leavesVisited > total) return HFS_DAMAGED;  // a loop of leaf links
    for (int i = record; i < leaf.records; ++i) {
      const BYTE *rec = nullptr, *data = nullptr;
      size_t len = 0, dataLen = 0;
      CatalogKey key;
      if (!leaf.Record(i, &rec, &len) || !ParseKey(rec, len, &key) || !SplitRecord(rec, len, &data, &dataLen) ||
          dataLen < 1)
        return HFS_DAMAGED;
      if (key.parent < c.lastParent) return HFS_DAMAGED;  // keys out of order: a link back into the tree
      c.lastParent = key.parent;
      if (key.parent < info->dirId) continue;
      if (key.parent > info->dirId) return HFS_NOT_FOUND;
      if (!EntryRecord(data, dataLen)) continue;
      if (name) {
        if (CompareHfsNames(key.name, name) != 0) continue;
      } else {
        ++c.counted;
        if (skip-- > 0) continue;
      }
      c.node = leafNumber;
      c.record = i;
      FillFromRecord(info, key, data, dataLen);
      return HFS_OK;
    }
    if (leaf.fLink == 0) return HFS_NOT_FOUND;
    leafNumber = leaf.fLink;
    const int rc = ReadNode(v, HFS_AREA_CATALOG, leafNumber, leaf);
    if (rc != HFS_OK) return rc;
    if (leaf.type != 0xFF) return HFS_DAMAGED;
    record = 0;
  }
}

int GetCatInfo(HFS_CATINFO* info) {
  Volume* v = FindVolume(info->vRefNum);
  if (!v) return HFS_NO_VOLUME;
  if (info->index < 0 || (info->index == 0 && (!info->name || info->name[0] > 31))) return HFS_BAD_ARGUMENT;
  Cursor& c = CatalogCursor();
  Node& leaf = LeafBuffer();
  const DWORD folder = info->dirId;
  if (info->index > 0 && c.valid && c.refNum == v->refNum && c.dirId == folder && info->index > c.counted) {
    const int rc = Scan(*v, leaf, c.node, c.record + 1, info, nullptr, info->index - c.counted - 1);
    if (rc != HFS_OK) ResetCursor();
    return rc;
  }
  ResetCursor();
  DWORD root = 0;
  int rc = ReadHeader(*v, &root, nullptr);
  if (rc != HFS_OK) return rc;
  const BYTE emptyName[1] = {0};
  BYTE wanted[32] = {};
  if (info->index == 0) std::memcpy(wanted, info->name, size_t(info->name[0]) + 1);
  DWORD leafNumber = 0;
  rc = Descend(*v, root, folder, info->index == 0 ? wanted : emptyName, leaf, &leafNumber);
  if (rc != HFS_OK) return rc;
  auto fresh = [&] {
    c = Cursor{};
    c.refNum = v->refNum;
    c.dirId = folder;
    c.root = root;
    c.node = leafNumber;
    c.valid = true;
  };
  fresh();
  if (info->index > 0) rc = Scan(*v, leaf, leafNumber, 0, info, nullptr, info->index - 1);
  else rc = Scan(*v, leaf, leafNumber, 0, info, wanted, 0);
  if (rc == HFS_NOT_FOUND && info->index == 0) {
    // A volume sorted by a slightly different order: look through the whole folder before giving up.
    rc = Descend(*v, root, folder, emptyName, leaf, &leafNumber);
    fresh();
    if (rc == HFS_OK) rc = Scan(*v, leaf, leafNumber, 0, info, wanted, 0);
  }
  if (rc != HFS_OK || info->index == 0) ResetCursor();
  return rc;
}

}  // namespace
}  // namespace hfsvol

using namespace hfsvol;

int Q9volGetCatInfo(HFS_CATINFO* info) {
  if (!info) return HFS_BAD_ARGUMENT;
  const int rc = GetCatInfo(info);
  info->result = rc;
  return rc;
}

int Q9volWalkCatalogLeaves(short refNum, HfsLeafVisitor visit, void* context) {
  Volume* v = FindVolume(refNum);
  if (!v) return HFS_NO_VOLUME;
  DWORD leafNumber = 0;
  int rc = ReadHeader(*v, nullptr, &leafNumber);
  if (rc != HFS_OK) return rc;
  if (leafNumber == 0) return HFS_BAD_AREA;
  const DWORD total = v->catalogSize / kNodeSize;
  Node node;
  for (DWORD visited = 0; leafNumber != 0; ++visited) {
    if (visited >= total) return HFS_DAMAGED;
    rc = ReadNode(*v, HFS_AREA_CATALOG, leafNumber, node);
    if (rc != HFS_OK) return rc;
    if (node.type != 0xFF) return HFS_NOT_HFS;
    BOOL changed = FALSE;
    for (int i = 0; i < node.records; ++i) {
      const BYTE* rec = nullptr;
      const BYTE* data = nullptr;
      size_t len = 0, dataLen = 0;
      CatalogKey key;
      if (!node.Record(i, &rec, &len) || !ParseKey(rec, len, &key) || !SplitRecord(rec, len, &data, &dataLen) ||
          dataLen < 1)
        return HFS_DAMAGED;
      const int result = visit(const_cast<BYTE*>(rec), const_cast<BYTE*>(data), dataLen, context, &changed);
      if (result != 0) return result;
    }
    if (changed) {
      // A changed leaf goes back where it was read; only a catalog of one extent is written.
      if (v->catalog[1].count != 0) return HFS_CATALOG_SPLIT;
      DWORD count = kNodeSize;
      rc = Q9volWrite(refNum, HFS_AREA_CATALOG, &count, ULONGLONG(leafNumber) * kNodeSize, node.bytes);
      if (rc != HFS_OK) return rc;
      if (CatalogCursor().refNum == refNum) ResetCursor();
    }
    leafNumber = node.fLink;
  }
  return HFS_OK;
}
