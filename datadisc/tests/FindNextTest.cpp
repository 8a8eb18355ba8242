/*
 * Checks the search that steps through the tree from one match of a wildcard pattern to the next.
 * The fixture gives the search its root through a callback and resets the shared search object,
 * because that object keeps its position between calls. Most cases go through Hits, which passes
 * the entry just found back in as the current one; the others call Find directly to change the
 * selection or the tree between two calls.
 */
#include "FilterRule.h"
#include "FindNext.h"
#include "TreeFixture.h"

namespace {

class FindNextTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    FindNext::SetRootProvider([this] { return root; });
    GetFindNext().Reset();
  }
  void TearDown() override {
    // The callback captures this fixture, so it goes before the base class takes the tree down.
    FindNext::SetRootProvider(nullptr);
    TreeTest::TearDown();
  }
  // The names of successive hits from the current entry (each hit becomes current), "-" for no match.
  std::vector<CString> Hits(const char* pattern, CFsEntry* current, int calls, UINT flags = 0) {
    std::vector<CString> out;
    for (int i = 0; i < calls; ++i) {
      // Bit 0 of flags selects the Joliet name for the result; without it the ISO name is
      // recorded.
      if (GetFindNext().Find(pattern, &current, flags))
        out.push_back(flags & 1 ? current->GetJolietName() : current->GetIsoName());
      else
        out.push_back("-");
    }
    return out;
  }
};

TEST_F(FindNextTest, WalksOnFromTheLastHitAndRestartsInANewFolder) {
  File(root, "R2.DOC");
  File(root, "R1.TXT");
  CFsDirEntry* s = Dir(root, "S");
  File(s, "S2.TXT");
  File(s, "S1.TXT");
  // S1.TXT was added after S2.TXT but comes first, so hits don't follow the order of adding.
  EXPECT_EQ(Hits("*.TXT", nullptr, 6),
            (std::vector<CString>{"R1.TXT", "S1.TXT", "S1.TXT", "S1.TXT", "S2.TXT", "-"}));
}

TEST_F(FindNextTest, FolderPartMatchesTheParentsIgnoringCase) {
  CFsDirEntry* docs = Dir(root, "DOCS");
  CFsDirEntry* other = Dir(root, "OTHER");
  CFsDirEntry* inner = Dir(other, "DOCS");
  File(other, "X.TXT");
  File(docs, "A.TXT");
  File(inner, "B.TXT");
  File(docs, "C.DOC");
  EXPECT_EQ(Hits("docs\\*.txt", nullptr, 4), (std::vector<CString>{"A.TXT", "A.TXT", "A.TXT", "-"}));
  GetFindNext().Reset();
  EXPECT_EQ(Hits("OTHER\\DOCS\\*.TXT", nullptr, 2), (std::vector<CString>{"B.TXT", "B.TXT"}));
  GetFindNext().Reset();
  // A leading backslash doesn't tie the path to the root: B.TXT lies in OTHER\DOCS and is still
  // found.
  EXPECT_EQ(Hits("\\DOCS\\B.TXT", nullptr, 1), (std::vector<CString>{"B.TXT"}));
  FindNext f;
  CFsFileEntry* b = inner->GetFiles().front();
  EXPECT_TRUE(f.PathMatches(b, ""));
  EXPECT_TRUE(f.PathMatches(b, "OTHER\\DOCS"));
  EXPECT_FALSE(f.PathMatches(b, "X\\OTHER\\DOCS"));  // the root has no parent
  // Folder names are compared whole, so DOC doesn't match DOCS.
  EXPECT_FALSE(f.PathMatches(b, "DOC"));
}

TEST_F(FindNextTest, NamesOfTheShownFileSystemOnly) {
  CFsFileEntry* f = File(root, "JOLIETONLY.TXT", 0, FSL_JOLIET);
  (void)f;
  File(root, "Lower Name.txt");
  // The file was placed in the Joliet tree alone, so a search of ISO names misses it.
  EXPECT_EQ(Hits("JOLIET*", nullptr, 1), (std::vector<CString>{"-"}));
  GetFindNext().Reset();
  EXPECT_EQ(Hits("JOLIET*", nullptr, 1, 1), (std::vector<CString>{"JOLIETONLY.TXT"}));
  GetFindNext().Reset();
  EXPECT_EQ(Hits("lower name.*", nullptr, 1, 1), (std::vector<CString>{"Lower Name.txt"}));
}

TEST_F(FindNextTest, FilesLeftOutByFiltersAreNotFound) {
  CFsDirEntry* d = Dir(root, "D");
  File(d, "KEEP.TXT");
  File(d, "DROP.TXT");
  d->SetFilterRules(new CFilterRule(FILTER_NAME, TRUE, FALSE, FILTER_MATCHES, "DROP.TXT"));
  EXPECT_EQ(Hits("*.TXT", nullptr, 4), (std::vector<CString>{"KEEP.TXT", "KEEP.TXT", "KEEP.TXT", "-"}));
}

TEST_F(FindNextTest, SelectionInsideTheStartFolderDoesNotMoveTheSearch) {
  CFsFileEntry* a = File(root, "A.TXT");
  File(root, "B.TXT");
  CFsFileEntry* c = File(root, "C.TXT");
  CFsEntry* current = nullptr;
  ASSERT_TRUE(GetFindNext().Find("*.TXT", &current, 0));
  EXPECT_EQ(current, a);
  current = c;  // the user selects C.TXT
  ASSERT_TRUE(GetFindNext().Find("*.TXT", &current, 0));
  // C.TXT is in the folder where the search began, so the walk goes on from A.TXT.
  EXPECT_EQ(current->GetIsoName(), "B.TXT");
}

}  // namespace

namespace {
TEST_F(FindNextTest, DeletedFolderBetweenCallsRestartsTheSearch) {
  CFsFileEntry* r = File(root, "R.TXT");
  CFsDirEntry* s = Dir(root, "SUB");
  File(s, "SUB.TXT");
  CFsEntry* current = nullptr;
  ASSERT_TRUE(GetFindNext().Find("SUB*", &current, 0));  // the folder: the walk stands in it
  EXPECT_EQ(current, s);
  // The shared search still stands in this folder, so the next call must not rely on its old
  // position.
  delete s;
  current = r;  // another entry of the same start folder (the root)
  EXPECT_FALSE(GetFindNext().Find("SUB*", &current, 0));  // a fresh walk from R.TXT finds nothing
  // A failed search leaves the caller's entry as it was.
  EXPECT_EQ(current, r);
}
}  // namespace
