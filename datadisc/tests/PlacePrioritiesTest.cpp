/*
 * Checks the stored priority levels and the list that decides where file data is placed. The first
 * group seeds a registry key under HKEY_CURRENT_USER, directly or by saving, then loads it and
 * compares the shared list behind PriorityLevels(). The second group moves the nodes of test files
 * with MoveInPlacementList, then walks the volume's linked list to check order, links and adjusted
 * priorities. The last case runs the layout after a move, to show that list order reaches the
 * start blocks.
 */
#include <vector>

#include "PlacePriorities.h"
#include "TreeFixture.h"
#include "registry.h"

namespace {

// Copies the shared list into pairs, so that one comparison covers names, values and order.
std::vector<std::pair<CString, LONG>> Levels() {
  std::vector<std::pair<CString, LONG>> out;
  for (const CPriorityLevel& l : PriorityLevels()) out.emplace_back(l.description, l.value);
  return out;
}

void WriteDword(const char* name, DWORD v) {
  registry::Value value;
  value.type = REG_DWORD;
  // Low byte first: 20000 is 0x4E20 and is stored as 20 4E 00 00.
  value.data = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  ASSERT_TRUE(registry::WriteValue(HKEY_CURRENT_USER, kPlacePrioritiesKey, name, value));
}

using Levels_t = std::vector<std::pair<CString, LONG>>;

// Each case starts without the key.
class PlacePriorities : public ::testing::Test {
 protected:
  // The key outlives a test case, so it is deleted here; the result is ignored because the key may
  // not exist.
  void SetUp() override {
    SetResourceLanguage("en");
    RegDeleteTree(HKEY_CURRENT_USER, kPlacePrioritiesKey);
  }
};

TEST_F(PlacePriorities, DefaultsWithoutKeyAndSavedAtExit) {
  SetResourceLanguage("en");
  LoadPriorityLevels();
  // The defaults come in descending order, unlike a loaded list, so the order tells which of the
  // two paths ran.
  EXPECT_EQ(Levels(), (Levels_t{{"High", 10000}, {"Normal", 5000}, {"Low", 0}}));
  SavePriorityLevels();
  LoadPriorityLevels();  // a loaded list is ascending
  EXPECT_EQ(Levels(), (Levels_t{{"Low", 0}, {"Normal", 5000}, {"High", 10000}}));
}

TEST_F(PlacePriorities, LoadSkipsOtherTypesAndSaveReplacesTheKey) {
  WriteDword("Top", 20000);
  // A 600-character name must come back whole; a shorter fixed name buffer in the loader would
  // fail here.
  const std::string longName(600, 'L');
  WriteDword(longName.c_str(), 7);
  WriteDword("Bottom", 1);
  registry::Value text;
  text.type = REG_SZ;
  text.data = {'x', 0};
  ASSERT_TRUE(registry::WriteValue(HKEY_CURRENT_USER, kPlacePrioritiesKey, "Text", text));
  // The right type with only two bytes of data: the size has to be checked as well as the type.
  registry::Value shortDword;
  shortDword.type = REG_DWORD;
  shortDword.data = {1, 2};
  ASSERT_TRUE(registry::WriteValue(HKEY_CURRENT_USER, kPlacePrioritiesKey, "Short", shortDword));
  LoadPriorityLevels();
  // Sorted by value (1, 7, 20000), not in the order written; Text and Short are left out.
  EXPECT_EQ(Levels(), (Levels_t{{"Bottom", 1}, {longName, 7}, {"Top", 20000}}));

  // Drops Bottom and the long name. After the save Text and Short are gone too, so saving clears
  // values that the load had skipped.
  PriorityLevels().erase(PriorityLevels().begin(), PriorityLevels().begin() + 2);
  SavePriorityLevels();
  auto names = registry::ValueNames(HKEY_CURRENT_USER, kPlacePrioritiesKey);
  EXPECT_EQ(names, std::vector<std::string>{"Top"});
}

// A key without values is a stored empty list, unlike a missing key, which brings the defaults.
TEST_F(PlacePriorities, EmptyKeyGivesNoLevels) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kPlacePrioritiesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  LoadPriorityLevels();
  EXPECT_TRUE(PriorityLevels().empty());
}

class PlacementMoveTest : public TreeTest {
 protected:
  std::vector<CFsEntry*> Order() const {
    std::vector<CFsEntry*> out;
    for (FileTreeEntry* n = volume->firstPlaced; n; n = n->next) out.push_back(static_cast<CFsEntry*>(n->owner));
    return out;
  }
  // Order() follows only the forward links, so this checks the way back: each previous is the node
  // just passed, null for the first, and the walk ends at lastPlaced. An empty list needs
  // lastPlaced null.
  bool ListIsConsistent() const {
    FileTreeEntry* prev = nullptr;
    for (FileTreeEntry* n = volume->firstPlaced; n; n = n->next) {
      if (n->previous != prev) return false;
      prev = n;
    }
    return prev == volume->lastPlaced;
  }
};

TEST_F(PlacementMoveTest, MovesAndClampsPriorityBetweenNeighbours) {
  CFsFileEntry* a = File(root, "A.TXT", 1, 1);
  CFsFileEntry* b = File(root, "B.TXT", 1, 1);
  CFsFileEntry* c = File(root, "C.TXT", 1, 1);
  a->SetPriority(10000);
  b->SetPriority(5000);
  c->SetPriority(0);

  // A (10000) after B (5000) takes 5000.
  EXPECT_EQ(MoveInPlacementList(a->GetIsoNode(), b->GetIsoNode(), PLACE_AFTER, root), 1);
  EXPECT_EQ(Order(), (std::vector<CFsEntry*>{b, a, c}));
  EXPECT_EQ(a->GetPriority(), 5000);
  EXPECT_TRUE(ListIsConsistent());

  // C (0) to the start, before B (5000), takes 5000.
  EXPECT_EQ(MoveInPlacementList(c->GetIsoNode(), nullptr, PLACE_START, root), 1);
  EXPECT_EQ(Order(), (std::vector<CFsEntry*>{c, b, a}));
  EXPECT_EQ(c->GetPriority(), 5000);

  // B to the end: previous A has 5000, so B keeps 5000; the list's last pointer follows.
  EXPECT_EQ(MoveInPlacementList(b->GetIsoNode(), nullptr, PLACE_END, root), 1);
  EXPECT_EQ(Order(), (std::vector<CFsEntry*>{c, a, b}));
  EXPECT_EQ(volume->lastPlaced, b->GetIsoNode());
  EXPECT_TRUE(ListIsConsistent());

  // Before itself: nothing changes.
  EXPECT_EQ(MoveInPlacementList(a->GetIsoNode(), a->GetIsoNode(), PLACE_BEFORE, root), 1);
  EXPECT_EQ(Order(), (std::vector<CFsEntry*>{c, a, b}));

  // Priorities never increase along the list.
  a->SetPriority(9000);
  // A goes to the front, where no earlier node limits it, so 9000 stays although C behind it has
  // 5000.
  EXPECT_EQ(MoveInPlacementList(a->GetIsoNode(), c->GetIsoNode(), PLACE_BEFORE, root), 1);
  EXPECT_EQ(a->GetPriority(), 9000);
  EXPECT_EQ(Order(), (std::vector<CFsEntry*>{a, c, b}));
  EXPECT_TRUE(ListIsConsistent());
}

TEST_F(PlacementMoveTest, OnlyNodeStaysInTheList) {
  CFsFileEntry* a = File(root, "A.TXT", 1, 1);
  EXPECT_EQ(MoveInPlacementList(a->GetIsoNode(), nullptr, PLACE_END, root), 1);
  EXPECT_EQ(volume->firstPlaced, a->GetIsoNode());
  EXPECT_EQ(volume->lastPlaced, a->GetIsoNode());
  EXPECT_EQ(MoveInPlacementList(a->GetIsoNode(), nullptr, PLACE_AFTER, root), 0);  // no reference
}

}  // namespace

namespace {
TEST_F(PlacementMoveTest, LayoutPlacesDataInListOrder) {
  CFsFileEntry* a = File(root, "A.TXT", 5000, 1);
  CFsFileEntry* b = File(root, "B.TXT", 5000, 1);
  b->SetPriority(10000);
  // B to the start (its priority stays: nothing before it), then the layout puts its data first.
  ASSERT_EQ(MoveInPlacementList(b->GetIsoNode(), nullptr, PLACE_START, root), 1);
  EXPECT_EQ(b->GetPriority(), 10000);
  IsoFmtLayout();
  // B was added after A, so a layout in order of creation would fail here.
  EXPECT_LT(b->GetIsoNode()->start, a->GetIsoNode()->start);
}
}  // namespace
