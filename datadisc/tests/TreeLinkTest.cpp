// Link changes keep every entry's linked state equal to the formatter's; renames from records reach the
// folder's name index; walks of very deep trees do not recurse per level.
#include <cstring>
#include <vector>

#include "AddSources.h"
#include "TreeFixture.h"

namespace {

// Every entry below the folder says it is linked in a tree exactly when the formatter holds its node there.
void ExpectLinkedStateMatchesFormatter(CFsDirEntry* folder) {
  std::vector<CFsDirEntry*> pending{folder};
  while (!pending.empty()) {
    CFsDirEntry* d = pending.back();
    pending.pop_back();
    std::vector<CFsEntry*> entries(d->GetFiles().begin(), d->GetFiles().end());
    for (CFsDirEntry* s = d->GetFirstSubdir(); s; s = s->GetNextSibling()) {
      entries.push_back(s);
      pending.push_back(s);
    }
    for (CFsEntry* e : entries) {
      SCOPED_TRACE(e->GetJolietName());
      EXPECT_EQ(e->TestFlags(FSE_ISOLINKED) != 0, e->GetIsoNode()->parent != nullptr);
      EXPECT_EQ(e->TestFlags(FSE_JOLIETLINKED) != 0, e->GetJolietNode()->parent != nullptr);
    }
  }
}

TEST_F(TreeTest, LinkChangesKeepFoldersWithTheirContents) {
  CFsDirEntry* a = Dir(root, "A");
  CFsDirEntry* b = Dir(a, "B");
  CFsFileEntry* f = File(b, "F.TXT", 10);
  File(a, "G.TXT", 10);
  // Linking a linked folder again leaves its subtree in place.
  ASSERT_TRUE(a->Link(FSL_ISO | FSL_JOLIET));
  ASSERT_TRUE(b->Link(FSL_JOLIET));
  ExpectLinkedStateMatchesFormatter(root);
  EXPECT_EQ(f->GetIsoNode()->parent, b->GetIsoNode());
  EXPECT_EQ(Placed(), 8);

  // A Joliet-only folder that joins the ISO 9660 tree keeps its Joliet contents.
  CFsDirEntry* j = Dir(root, "J");
  CFsFileEntry* inJ = File(j, "IN.TXT", 10, FSL_JOLIET);
  j->SetFlags(FSE_NOISO);
  j->Unlink(FSU_ISO);
  j->ShareJolietData();
  ExpectLinkedStateMatchesFormatter(root);
  j->ClearFlags(FSE_NOISO);
  ASSERT_TRUE(j->Link(FSL_ISO));
  ExpectLinkedStateMatchesFormatter(root);
  EXPECT_EQ(inJ->GetJolietNode()->parent, j->GetJolietNode());
  EXPECT_TRUE(j->GetJolietFlags() & FTE_TWIN);

  // Leaving the ISO 9660 tree keeps the Joliet tree whole.
  a->Unlink(FSU_ISO);
  ExpectLinkedStateMatchesFormatter(root);
  EXPECT_EQ(f->GetJolietNode()->parent, b->GetJolietNode());
  EXPECT_FALSE(a->GetJolietFlags() & FTE_TWIN);
  EXPECT_FALSE(f->GetJolietFlags() & FTE_TWIN);
  EXPECT_EQ(IsoFmtLayout(), 0);

  // Back into the ISO 9660 tree: the folder's files follow through the filters.
  ASSERT_TRUE(a->Link(FSL_ISO));
  ASSERT_TRUE(b->Link(FSL_ISO));
  root->ApplyFilters(TRUE);
  ExpectLinkedStateMatchesFormatter(root);
  EXPECT_EQ(f->GetIsoNode()->parent, b->GetIsoNode());
}

TEST_F(TreeTest, NamesFromRecordsReachTheNameIndex) {
  // A previous-session file that takes its Joliet name from the Joliet record.
  std::vector<BYTE> iso(33 + 10 + 1, 0);
  iso[32] = 10;
  std::memcpy(&iso[33], "FILE.TXT;1", 10);
  iso[0] = BYTE(iso.size());
  auto* prev = new CFsFileEntry(iso.data(), iso.size(), root, FALSE, FSR_ISO);
  root->AddFile(prev, FALSE);
  const char16_t longName[] = u"Long File Name.txt;1";
  std::vector<BYTE> joliet(33, 0);
  for (const char16_t* c = longName; *c; ++c) joliet.insert(joliet.end(), {BYTE(*c >> 8), BYTE(*c)});
  joliet[32] = BYTE(joliet.size() - 33);
  joliet.push_back(0);
  joliet[0] = BYTE(joliet.size());
  ASSERT_TRUE(prev->UpdateFromJolietRecord(joliet.data(), joliet.size()));
  EXPECT_EQ(root->FindFile("Long File Name.txt", TRUE, -1, FALSE), prev);
  // A new file of that name meets the old one (here: kept, nothing added) instead of becoming its twin.
  GetAppSettings().m_multisessionFileHandling = 3;  // keep the old version
  FsFindData find = Find("long file name.txt", 5);
  WORD status = 0;
  EXPECT_EQ(root->AddFromSource(&find, "/src", FSA_DISK | FSA_JOLIET, &status, nullptr, nullptr, FALSE, nullptr),
            nullptr);
  EXPECT_EQ(root->GetFiles().size(), 1u);

  // A plug-in file that takes a node record of the other tree.
  const char isoName[] = "PLUGIN.DAT";
  FileTreeEntry rec{};
  rec.name = isoName;
  rec.flags = FTE_FIXED;
  auto* plug = new CFsFileEntry(&rec, root);
  root->AddFile(plug, FALSE);
  const char16_t jolietName[] = u"Renamed.dat";
  FileTreeEntry jrec{};
  jrec.name = jolietName;
  jrec.flags = FTE_JOLIET;
  ASSERT_TRUE(plug->UpdateJolietFromRecord(&jrec));
  EXPECT_EQ(root->FindFile("renamed.dat", TRUE, -1, FALSE), plug);
  const char otherIso[] = "OTHER.DAT";
  FileTreeEntry irec{};
  irec.name = otherIso;
  irec.flags = FTE_FIXED;
  ASSERT_TRUE(plug->UpdateIsoFromRecord(&irec));
  EXPECT_EQ(root->FindFile("OTHER.DAT", FALSE, -1, FALSE), plug);
  EXPECT_EQ(root->FindFile("PLUGIN.DAT", FALSE, -1, FALSE), nullptr);
  ExpectLinkedStateMatchesFormatter(root);
}

// 100,000 nested folders (the level check off): paths, filters, unlinking and deleting walk the tree
// without a stack frame per level.
TEST_F(TreeTest, VeryDeepTreesAreWalkedWithoutRecursion) {
  volume->checkLevel = 0;
  CFsDirEntry* top = Dir(root, "TOP");
  CFsDirEntry* d = top;
  for (int i = 0; i < 100000; ++i) d = new CFsDirEntry(d, "D", "D");
  CFsFileEntry* deepest = File(d, "LAST.TXT", 1);
  CString path;
  deepest->GetJolietPath(path);
  EXPECT_EQ(path.size(), 3u + 100000u * 2u + 9u);
  deepest->GetIsoPathFrom(path, top);
  EXPECT_EQ(path.size(), 3u + 100000u * 2u + 9u);
  root->ApplyFilters(TRUE);
  top->Unlink(FSU_ISO);
  EXPECT_FALSE(deepest->TestFlags(FSE_ISOLINKED));
  EXPECT_TRUE(deepest->TestFlags(FSE_JOLIETLINKED));
  EXPECT_EQ(deepest->GetJolietNode()->parent, d->GetJolietNode());
  top->Detach();
  EXPECT_EQ(Placed(), 0);
  delete top;
}

}  // namespace
