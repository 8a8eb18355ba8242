// Linking and unlinking nodes: the trees, the placement list and the volume record's ends of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lumvol.h"

namespace {

struct Nodes {
  std::vector<FileTreeEntry> n = std::vector<FileTreeEntry>(8);
  std::vector<std::string> names;
  Nodes() {
    for (size_t i = 0; i < n.size(); ++i) names.push_back("N" + std::to_string(i));
    for (size_t i = 0; i < n.size(); ++i) n[i].name = names[i].c_str();
  }
};

std::vector<FileTreeEntry*> Placement(VOLREC* v) {
  std::vector<FileTreeEntry*> out;
  for (FileTreeEntry* p = v->firstPlaced; p && out.size() < 100; p = p->next) out.push_back(p);
  return out;
}

}  // namespace

TEST(LumvolLink, TreesAndPlacementList) {
  VOLREC* v = nullptr;
  VIOLATION* list = nullptr;
  IsoFmtReset();
  EXPECT_NE(IsoFmtGetVolume(&v, &list), 0);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(IsoFmtLinkFile(nullptr, nullptr), ISOL_NO_VOLUME);
  ASSERT_EQ(IsoFmtInit(2048, 1), 0);
  ASSERT_EQ(IsoFmtGetVolume(&v, &list), 0);
  EXPECT_EQ(v->blockSize, 2048);
  EXPECT_NE(v->isoRoot, nullptr);
  EXPECT_TRUE(v->jolietRoot->flags & FTE_JOLIET);
  EXPECT_EQ(v->firstPlaced, nullptr);
  EXPECT_EQ(list->next, nullptr);

  Nodes t;
  FileTreeEntry* dir = &t.n[0];
  EXPECT_EQ(IsoFmtLinkDir(nullptr, dir), ISOL_OK);
  EXPECT_EQ(dir->parent, v->isoRoot);
  EXPECT_EQ(IsoFmtLinkFile(dir, &t.n[1]), ISOL_OK);
  EXPECT_EQ(IsoFmtLinkFile(dir, &t.n[2]), ISOL_OK);
  EXPECT_EQ(IsoFmtLinkFile(nullptr, &t.n[3]), ISOL_OK);
  EXPECT_EQ(IsoFmtLinkFile(nullptr, &t.n[3]), ISOL_ALREADY);
  EXPECT_EQ(IsoFmtLinkFile(&t.n[1], &t.n[4]), ISOL_BAD_PARENT);  // a file is no parent
  EXPECT_EQ(IsoFmtLinkFile(&t.n[7], &t.n[4]), ISOL_BAD_PARENT);  // parent not linked
  t.n[5].flags = FTE_JOLIET;
  EXPECT_EQ(IsoFmtLinkFile(dir, &t.n[5]), ISOL_BAD_PARENT);  // Joliet node under an ISO 9660 folder
  EXPECT_EQ(IsoFmtLinkFile(nullptr, &t.n[5]), ISOL_OK);      // Joliet root
  EXPECT_EQ(t.n[5].parent, v->jolietRoot);

  // A folder's children in link order; null past the end, for a file and for a folder not linked.
  EXPECT_EQ(IsoFmtGetChild(nullptr, 0), dir);
  EXPECT_EQ(IsoFmtGetChild(v->isoRoot, 1), &t.n[3]);
  EXPECT_EQ(IsoFmtGetChild(nullptr, 2), nullptr);
  EXPECT_EQ(IsoFmtGetChild(dir, 0), &t.n[1]);
  EXPECT_EQ(IsoFmtGetChild(dir, 1), &t.n[2]);
  EXPECT_EQ(IsoFmtGetChild(&t.n[1], 0), nullptr);
  EXPECT_EQ(IsoFmtGetChild(&t.n[7], 0), nullptr);
  EXPECT_EQ(IsoFmtGetChild(v->jolietRoot, 0), &t.n[5]);

  // Newly linked nodes go to the end of the placement list.
  EXPECT_EQ(Placement(v), (std::vector<FileTreeEntry*>{dir, &t.n[1], &t.n[2], &t.n[3], &t.n[5]}));
  EXPECT_EQ(v->lastPlaced, &t.n[5]);
  IsoFmtUnlinkNode(&t.n[5]);
  EXPECT_EQ(v->lastPlaced, &t.n[3]);
  EXPECT_EQ(t.n[3].next, nullptr);
  // Unlinking a folder unlinks what is in it, and the folder takes no more, though the last link went into it.
  EXPECT_EQ(IsoFmtLinkFile(dir, &t.n[6]), ISOL_OK);
  IsoFmtUnlinkNode(dir);
  EXPECT_EQ(IsoFmtLinkFile(dir, &t.n[4]), ISOL_BAD_PARENT);
  EXPECT_EQ(t.n[6].parent, nullptr);
  EXPECT_EQ(Placement(v), (std::vector<FileTreeEntry*>{&t.n[3]}));
  EXPECT_EQ(v->firstPlaced, &t.n[3]);
  EXPECT_EQ(t.n[1].parent, nullptr);
  EXPECT_EQ(IsoFmtLinkFile(nullptr, &t.n[1]), ISOL_OK);  // may be linked again
  IsoFmtUnlinkNode(&t.n[3]);
  IsoFmtUnlinkNode(&t.n[3]);  // twice: no effect
  EXPECT_EQ(Placement(v), (std::vector<FileTreeEntry*>{&t.n[1]}));
  EXPECT_EQ(IsoFmtGetChild(dir, 0), nullptr);  // unlinked folders have no children
  IsoFmtReset();
  EXPECT_EQ(IsoFmtGetChild(nullptr, 0), nullptr);
}

// Children of a large folder taken out in any order (front first, back first, shuffled, some linked
// again) leave the others in link order, and the folder's listing stays as the reference says.
TEST(LumvolLink, ChildrenTakenOutInAnyOrderKeepTheOthersInLinkOrder) {
  ASSERT_EQ(IsoFmtInit(2048, 1), 0);
  const size_t count = 3000;
  std::vector<FileTreeEntry> nodes(count + 1);
  std::vector<std::string> names;
  for (size_t i = 0; i <= count; ++i) names.push_back("F" + std::to_string(i));
  for (size_t i = 0; i <= count; ++i) nodes[i].name = names[i].c_str();
  FileTreeEntry* dir = &nodes[count];
  ASSERT_EQ(IsoFmtLinkDir(nullptr, dir), ISOL_OK);
  std::vector<FileTreeEntry*> reference;
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(IsoFmtLinkFile(dir, &nodes[i]), ISOL_OK);
    reference.push_back(&nodes[i]);
  }
  auto listing = [dir] {
    std::vector<FileTreeEntry*> out;
    for (DWORD i = 0; FileTreeEntry* c = IsoFmtGetChild(dir, i); ++i) out.push_back(c);
    return out;
  };
  std::mt19937 random(11);
  std::vector<FileTreeEntry*> order = reference;
  std::shuffle(order.begin(), order.end(), random);
  std::vector<FileTreeEntry*> again;
  for (size_t k = 0; k < order.size(); ++k) {
    // Front first, then back first, then shuffled; every fifth one comes back at the end.
    FileTreeEntry* n = k < 500 ? reference.front() : k < 1000 ? reference.back() : order[k];
    if (std::find(reference.begin(), reference.end(), n) == reference.end()) continue;
    IsoFmtUnlinkNode(n);
    EXPECT_EQ(n->parent, nullptr);
    reference.erase(std::find(reference.begin(), reference.end(), n));
    if (k % 5 == 0) {
      ASSERT_EQ(IsoFmtLinkFile(dir, n), ISOL_OK);
      reference.push_back(n);
    }
    if (k % 250 == 0) {
      ASSERT_EQ(listing(), reference) << "after " << k;
    }
  }
  EXPECT_EQ(listing(), reference);
  EXPECT_EQ(IsoFmtLayout(), 0);
  IsoFmtReset();
}

// A folder taken out takes every node below it, its subfolders' files too, out of the placement list; what
// lies outside it stays in link order, and each node taken out can be linked again.
TEST(LumvolLink, FolderTakesItsWholeSubtreeOut) {
  ASSERT_EQ(IsoFmtInit(2048, 1), 0);
  VOLREC* v = nullptr;
  ASSERT_EQ(IsoFmtGetVolume(&v, nullptr), 0);
  Nodes t;
  FileTreeEntry *top = &t.n[0], *sub = &t.n[2], *inner = &t.n[5];
  ASSERT_EQ(IsoFmtLinkDir(nullptr, top), ISOL_OK);
  ASSERT_EQ(IsoFmtLinkFile(top, &t.n[1]), ISOL_OK);
  ASSERT_EQ(IsoFmtLinkDir(top, sub), ISOL_OK);
  ASSERT_EQ(IsoFmtLinkFile(nullptr, &t.n[3]), ISOL_OK);  // outside, between nodes of the folder
  ASSERT_EQ(IsoFmtLinkFile(sub, &t.n[4]), ISOL_OK);
  ASSERT_EQ(IsoFmtLinkDir(sub, inner), ISOL_OK);
  ASSERT_EQ(IsoFmtLinkFile(inner, &t.n[6]), ISOL_OK);
  ASSERT_EQ(IsoFmtLinkFile(top, &t.n[7]), ISOL_OK);

  IsoFmtUnlinkNode(top);
  EXPECT_EQ(Placement(v), (std::vector<FileTreeEntry*>{&t.n[3]}));
  EXPECT_EQ(v->lastPlaced, &t.n[3]);
  EXPECT_EQ(IsoFmtGetChild(nullptr, 0), &t.n[3]);
  EXPECT_EQ(IsoFmtGetChild(nullptr, 1), nullptr);
  for (size_t i : {0, 1, 2, 4, 5, 6, 7}) {
    EXPECT_EQ(t.n[i].parent, nullptr) << i;
    EXPECT_EQ(IsoFmtGetChild(&t.n[i], 0), nullptr) << i;
    // Linked no more: each may be linked again (the folders take no children until then).
    EXPECT_EQ(IsoFmtLinkFile(nullptr, &t.n[i]), ISOL_OK) << i;
  }
  EXPECT_EQ(Placement(v), (std::vector<FileTreeEntry*>{&t.n[3], &t.n[0], &t.n[1], &t.n[2], &t.n[4], &t.n[5], &t.n[6],
                                                       &t.n[7]}));
  IsoFmtReset();
}
