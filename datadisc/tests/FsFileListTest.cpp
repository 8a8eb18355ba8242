// A folder's file list, chained through its files: every way a file joins or leaves it keeps the list
// equal to a reference list, forwards and backwards, with the folder's search cursor still usable.
#include <algorithm>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "FsSort.h"
#include "TreeFixture.h"

namespace {

void ExpectSame(const CFsDirEntry* folder, const std::list<CFsFileEntry*>& reference) {
  const FsFileList& files = folder->GetFiles();
  ASSERT_EQ(files.size(), reference.size());
  EXPECT_EQ(std::vector<CFsFileEntry*>(files.begin(), files.end()),
            std::vector<CFsFileEntry*>(reference.begin(), reference.end()));
  EXPECT_EQ(std::vector<CFsFileEntry*>(files.rbegin(), files.rend()),
            std::vector<CFsFileEntry*>(reference.rbegin(), reference.rend()));
  EXPECT_EQ(files.empty(), reference.empty());
  if (!reference.empty()) {
    EXPECT_EQ(files.front(), reference.front());
    EXPECT_EQ(files.back(), reference.back());
  }
}

TEST_F(TreeTest, FileListAgreesWithAReferenceListThroughAddsRemovalsAndDeletes) {
  CFsDirEntry* folder = Dir(root, "D");
  std::list<CFsFileEntry*> reference;
  std::vector<CFsFileEntry*> removed;  // taken out with RemoveFile, owned here
  std::mt19937 random(7);
  int made = 0;
  for (int step = 0; step < 3000; ++step) {
    const int op = int(random() % 6);
    if (op <= 1 || reference.empty()) {  // a new file at the end or at the head
      const std::string name = "F" + std::to_string(made++) + ".TXT";
      auto* f = new CFsFileEntry(Find(name.c_str()), "/src", folder, FSL_ISO | FSL_JOLIET);
      folder->AddFile(f, op == 1);
      if (op == 1)
        reference.push_front(f);
      else
        reference.push_back(f);
      continue;
    }
    auto at = std::next(reference.begin(), long(random() % reference.size()));
    CFsFileEntry* f = *at;
    if (op == 2) {  // taken out and kept
      folder->RemoveFile(f);
      reference.erase(at);
      removed.push_back(f);
    } else if (op == 3) {  // deleted: the file leaves the list itself
      reference.erase(at);
      delete f;
    } else if (op == 4 && !removed.empty()) {  // a removed file comes back
      CFsFileEntry* back = removed.back();
      removed.pop_back();
      folder->AddFile(back, FALSE);
      reference.push_back(back);
    } else if (at != reference.begin()) {  // the name search stands at the file, which goes: it moves on
      const std::string before = (*std::prev(at))->GetIsoName();
      ASSERT_EQ(folder->FindFile(before.c_str(), FALSE, -1, FALSE), *std::prev(at));
      auto after = std::next(at);
      CFsFileEntry* next = after == reference.end() ? nullptr : *after;
      reference.erase(at);
      delete f;
      CFsFileEntry* rest = nullptr;
      EXPECT_EQ(folder->GetNextFile(rest, FALSE) ? rest : nullptr, next);
    }
    if (step % 100 == 0) ExpectSame(folder, reference);
  }
  ExpectSame(folder, reference);

  // Sorting chains the same files again.
  folder->SortFiles(FALSE, FSCOL_NAME, FALSE);
  reference.sort([](CFsFileEntry* a, CFsFileEntry* b) { return CompareFsEntries(a, b, FSCOL_NAME | kFsSortReversed) < 0; });
  ExpectSame(folder, reference);
  for (CFsFileEntry* f : removed) delete f;
}

TEST_F(TreeTest, AFileAddedToAnotherFolderLeavesItsFirstList) {
  CFsDirEntry* a = Dir(root, "A");
  CFsDirEntry* b = Dir(root, "B");
  CFsFileEntry* first = File(a, "ONE.TXT");
  CFsFileEntry* moved = File(a, "TWO.TXT");
  CFsFileEntry* last = File(a, "THREE.TXT");
  b->AddFile(moved, FALSE);
  ExpectSame(a, {first, last});
  ExpectSame(b, {moved});
  EXPECT_EQ(moved->GetParent(), b);
  EXPECT_EQ(a->FindFileExcept("TWO.TXT", FALSE, nullptr), nullptr);
  delete moved;  // leaves b's list, not a's
  ExpectSame(a, {first, last});
  ExpectSame(b, {});
  a->DeleteFiles();
  ExpectSame(a, {});
}

}  // namespace
