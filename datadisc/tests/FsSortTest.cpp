/*
 * Checks the order in which a folder's files and subfolders come out of a sort, and the name and
 * entry comparisons behind it. The tests fill a small tree under root, sort it and read the names
 * back in list order. Sorting files sets a mark on the folder, and while it stands a further sort
 * moves nothing, so tests that sort the same files again clear FSE_FILESSORTED first. Adding a
 * file clears that mark too.
 */
#include <vector>

#include "FsSort.h"
#include "TreeFixture.h"

namespace {

std::vector<CString> Names(const CFsDirEntry* d, BOOL joliet) {
  std::vector<CString> out;
  for (const CFsFileEntry* f : d->GetFiles()) out.push_back(joliet ? f->GetJolietName() : f->GetIsoName());
  return out;
}

TEST(FsCollation, FixedAndCaseBlind) {
  EXPECT_EQ(CompareFsNames("readme", "README"), 0);
  EXPECT_EQ(CompareFsNames("Äpfel", "äPFEL"), 0);
  // By raw bytes "B" (0x42) would come before "a" (0x61); folding the case puts "a" first.
  EXPECT_LT(CompareFsNames("a", "B"), 0);
  EXPECT_LT(CompareFsNames("ab", "abc"), 0);
  EXPECT_GT(CompareFsNames("z", "Y"), 0);
  EXPECT_LT(CompareFsNames("Z", "Ä"), 0);  // code point order after folding
  EXPECT_EQ(CompareFsNames("Ŧ", "ŧ"), 0);
}

TEST_F(TreeTest, SizeColumnBothWays) {
  File(root, "small.txt", 10);
  File(root, "big.txt", 5000000000ULL);
  File(root, "mid.txt", 300);
  // For sizes TRUE puts the largest first, while for names it means a to z.
  root->SortFiles(TRUE, FSCOL_SIZE, TRUE);
  EXPECT_EQ(Names(root, TRUE), (std::vector<CString>{"big.txt", "mid.txt", "small.txt"}));
  root->ClearFlags(FSE_FILESSORTED);
  root->SortFiles(TRUE, FSCOL_SIZE, FALSE);
  EXPECT_EQ(Names(root, TRUE), (std::vector<CString>{"small.txt", "mid.txt", "big.txt"}));
}

TEST_F(TreeTest, NameOrderFollowsTheView) {
  CFsFileEntry* a = File(root, "zeta.txt");
  CFsFileEntry* b = File(root, "alpha.txt");
  // Only the ISO names change here, so the two views disagree: zeta.txt becomes A.TXT and
  // alpha.txt becomes Z.TXT.
  a->SetName("A.TXT", FALSE);
  b->SetName("Z.TXT", FALSE);
  root->SortFiles(TRUE, FSCOL_NAME, TRUE);
  EXPECT_EQ(Names(root, TRUE), (std::vector<CString>{"alpha.txt", "zeta.txt"}));
  root->ClearFlags(FSE_FILESSORTED);
  root->SortFiles(FALSE, FSCOL_NAME, TRUE);
  EXPECT_EQ(Names(root, FALSE), (std::vector<CString>{"A.TXT", "Z.TXT"}));
}

TEST_F(TreeTest, EqualKeysKeepTheirOrderAndSortingHappensOnce) {
  File(root, "B.txt");
  File(root, "b.TXT");
  File(root, "a.txt");
  File(root, "A.txt");
  root->SortFiles(TRUE, FSCOL_NAME, TRUE);
  EXPECT_EQ(Names(root, TRUE), (std::vector<CString>{"a.txt", "A.txt", "B.txt", "b.TXT"}));
  // The Attr column leaves the order as it is.
  root->ClearFlags(FSE_FILESSORTED);
  root->SortFiles(TRUE, FSCOL_ATTR, TRUE);  // the folder sort uses the name for it
  EXPECT_EQ(Names(root, TRUE), (std::vector<CString>{"a.txt", "A.txt", "B.txt", "b.TXT"}));
  EXPECT_EQ(CompareFsEntries(root->GetFiles().front(), root->GetFiles().back(), FSCOL_ATTR), 0);
  // Sorted once; adding a file clears the flag.
  File(root, "0.txt");
  EXPECT_FALSE(root->TestFlags(FSE_FILESSORTED));
  root->SortFiles(TRUE, FSCOL_NAME, TRUE);
  EXPECT_EQ(Names(root, TRUE).front(), "0.txt");
  // A rename leaves the sorted mark set, so the next sort keeps 000.txt last. A real sort would
  // put it second, behind 0.txt, because '.' precedes '0'.
  root->GetFiles().back()->SetName("000.txt", TRUE);
  root->SortFiles(TRUE, FSCOL_NAME, TRUE);
  EXPECT_EQ(Names(root, TRUE).back(), "000.txt");
}

TEST_F(TreeTest, DatesComeFromTheJolietNode) {
  CFsFileEntry* older = File(root, "old.txt", 1, 3, 1000000000);
  CFsFileEntry* newer = File(root, "new.txt", 1, 3, 1100000000);
  CFsFileEntry* same = File(root, "same.txt", 1, 3, 1100000000);
  EXPECT_EQ(CompareFsEntries(newer, same, FSCOL_DATE | kFsSortJoliet), 0);
  // The ISO date does not count.
  const BYTE late[6] = {200, 1, 1, 0, 0, 0};
  // The year byte counts from 1900, so 200 means 2100. If the ISO date counted, old.txt would be
  // the newest and come first, even though the sort below asks for the ISO view.
  older->SetRawDate(late, FALSE);
  root->SortFiles(FALSE, FSCOL_DATE, TRUE);
  EXPECT_EQ(root->GetFiles().back(), older);
  EXPECT_LT(CompareFsEntries(newer, older, FSCOL_DATE), 0);
  EXPECT_GT(CompareFsEntries(newer, older, FSCOL_DATE | kFsSortReversed), 0);
  EXPECT_EQ(CompareFsEntries(nullptr, older, FSCOL_DATE), 0);
  EXPECT_EQ(CompareFsEntries(newer, older, 9), 0);
}

TEST_F(TreeTest, SubfoldersSortByNameAndTheEditorOrderIsUsed) {
  Dir(root, "b");
  Dir(root, "C");
  Dir(root, "a");
  root->SortChildren(TRUE);
  std::vector<CString> names;
  for (CFsDirEntry* d = root->GetFirstSubdir(); d; d = d->GetNextSibling()) names.push_back(d->GetJolietName());
  EXPECT_EQ(names, (std::vector<CString>{"a", "b", "C"}));
  EXPECT_TRUE(root->TestFlags(FSE_DIRSSORTED));
  Dir(root, "0");
  EXPECT_FALSE(root->TestFlags(FSE_DIRSSORTED));

  File(root, "x.bin", 1);
  File(root, "y.bin", 2);
  SetFsFileSortOrder(FSCOL_SIZE, TRUE);
  root->SortFiles(TRUE);
  EXPECT_EQ(Names(root, TRUE), (std::vector<CString>{"y.bin", "x.bin"}));
  // The order set above belongs to no folder, so it goes back to names to keep later sorts from
  // inheriting the size order.
  SetFsFileSortOrder(FSCOL_NAME, TRUE);
}

}  // namespace
