// Record identifiers: the forms made of a node, the ISO 9660 order and the clash check.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "RecordIdents.h"

using namespace lumvol;

namespace {

FileTreeEntry Node(const void* name, WORD version) {
  FileTreeEntry n{};
  n.name = name;
  n.version = version;
  return n;
}

}  // namespace

TEST(LumvolRecordIdents, FormsOfNodeNames) {
  const FileTreeEntry iso = Node("README.TXT", 12);
  std::string out;
  EXPECT_EQ(AppendIsoIdent(out, &iso, false), 10u);
  EXPECT_EQ(out, "README.TXT;12");
  out.clear();
  AppendIsoIdent(out, &iso, true);  // a folder has no version
  EXPECT_EQ(out, "README.TXT");

  // UCS-2 big-endian; a pair outside the Basic Multilingual Plane and a lone surrogate become "_".
  static const char16_t kWide[] = {u'a', 0xD83D, 0xDE00, 0xDC00, u'\u00E9', 0};
  const FileTreeEntry joliet = Node(kWide, 1);
  out.clear();
  EXPECT_EQ(AppendJolietIdent(out, &joliet, false), 4u);
  EXPECT_EQ(out, std::string("\0a\0_\0_\0\xE9\0;\0" "1", 12));

  const FileTreeEntry empty = Node("", 0);
  IdentBuffer buffer;
  bool standIn = false;
  const IdentRef iref = buffer.Add(&empty, false, false, &standIn, nullptr);
  EXPECT_TRUE(standIn);
  EXPECT_EQ(buffer.View(iref), "_");
  const FileTreeEntry emptyWide = Node(u"", 0);
  const IdentRef jref = buffer.Add(&emptyWide, true, false, &standIn, nullptr);
  EXPECT_EQ(buffer.View(jref), "__");
}

TEST(LumvolRecordIdents, IsoOrderPadsNamePartsAndPutsHigherVersionsFirst) {
  // Each list in the order the disc keeps (a file's name part and extension each padded with blanks).
  const std::vector<std::vector<std::pair<std::string, bool>>> orders = {
      {{"A;2", false}, {"A;1", false}, {"A.B;1", false}},
      {{"AB;1", false}, {"AB.C;1", false}, {"AB-C;1", false}},
      {{"A", true}, {"A B", true}, {"A.B", true}, {"AB", true}},
      {{"X.TXT;10", false}, {"X.TXT;9", false}, {"X.TXT1;1", false}},
      {{"FILE", true}, {"FILE.TXT;1", false}, {"FILE0", true}},
      {{"A\x1F;1", false}, {"A.\x1F;1", false}, {"A.;2", false}, {"A;1", false}},  // below the padding blank
  };
  for (const auto& order : orders) {
    IdentBuffer buffer;
    std::vector<IdentRef> refs;
    for (const auto& [ident, folder] : order) refs.push_back(buffer.AddBytes(ident, folder));
    std::vector<IdentRef> sorted(refs.rbegin(), refs.rend());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const IdentRef& a, const IdentRef& b) { return IsoLess(buffer, a, b); });
    std::vector<std::string_view> got, want;
    for (const IdentRef& r : sorted) got.push_back(buffer.View(r));
    for (const IdentRef& r : refs) want.push_back(buffer.View(r));
    EXPECT_EQ(got, want);
  }
}

TEST(LumvolRecordIdents, FirstWithIdentFoldsJolietCaseOnly) {
  const FileTreeEntry a{}, b{}, c{};
  const std::string upper("\0N\0A", 4), lower("\0n\0a", 4), other("\x01n\0a", 4);
  FirstWithIdent joliet;
  joliet.Reset(3, true);
  EXPECT_EQ(joliet.Note(upper, &a), &a);
  EXPECT_EQ(joliet.Note(lower, &b), &a);
  EXPECT_EQ(joliet.Note(other, &c), &c);  // 'n' in a unit above 0x00FF is no ASCII letter
  FirstWithIdent iso;
  iso.Reset(2, false);
  EXPECT_EQ(iso.Note("NA", &a), &a);
  EXPECT_EQ(iso.Note("na", &b), &b);
  EXPECT_EQ(iso.Note("NA", &c), &a);
}

// Identifiers that ascend one after the other hold no two the clash check calls the same: checked against the
// clash check itself on sorted lists of short names over letters of both cases and the bytes between them. The
// same comparison gives the bytes' order.
TEST(LumvolRecordIdents, AscendingIdentifiersNeverClash) {
  const std::string alphabet = "aA_bB.[";
  std::vector<std::string> names{""};
  for (size_t length = 1; length <= 2; ++length)
    for (size_t i = 0, count = names.size(); i < count; ++i)
      if (names[i].size() == length - 1)
        for (char c : alphabet) names.push_back(names[i] + c);
  names.erase(names.begin());
  const auto wide = [](const std::string& s) {
    std::string out;
    for (char c : s) out += std::string(1, '\0') + c;
    return out;
  };
  std::mt19937 random(7);
  for (const bool joliet : {false, true}) {
    size_t ascendingLists = 0;
    for (int round = 0; round < 3000; ++round) {
      std::vector<std::string> list;
      for (int i = 0; i < 4; ++i) {
        const std::string& name = names[random() % names.size()];
        list.push_back(joliet ? wide(name) : name);
      }
      std::sort(list.begin(), list.end());
      bool ascending = true;
      for (size_t i = 1; i < list.size(); ++i) {
        const NeighbourOrder order = CompareNeighbours(list[i - 1], list[i], joliet);
        const int bytes = list[i - 1].compare(list[i]);
        ASSERT_EQ(order.bytes, bytes < 0 ? -1 : bytes > 0 ? 1 : 0) << joliet << i;  // the bytes' own order
        ASSERT_EQ(order.ascend, IdentsAscend(list[i - 1], list[i], joliet));
        ascending = ascending && order.ascend;
      }
      if (!ascending) continue;
      ++ascendingLists;
      std::vector<FileTreeEntry> nodes(list.size());
      FirstWithIdent clash;
      clash.Reset(list.size(), joliet);
      for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(clash.Note(list[i], &nodes[i]), &nodes[i]) << joliet << i;
    }
    EXPECT_GT(ascendingLists, 100u);  // the quick answer is given often, not only refused
  }
  // Pairs that only differ in case, or whose order case turns round, are left to the look-up.
  EXPECT_FALSE(IdentsAscend(wide("AB"), wide("ab"), true));
  EXPECT_FALSE(IdentsAscend(wide("a_"), wide("aa"), true));  // "_" sorts after "A"
  EXPECT_TRUE(IdentsAscend(wide("a"), wide("ab"), true));
  EXPECT_TRUE(IdentsAscend(std::string("\x01" "a", 2), std::string("\x01" "b", 2), true));
  EXPECT_TRUE(IdentsAscend("AB", "ab", false));
}
