// System use in directory records: records of even length, at most 254 bytes, with one pad byte only after
// system use of odd length; continuation areas that hold whole entries and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FolderHarness.h"
#include "TestEnv.h"
#include "TestTools.h"

using namespace lumvol_test;
using lumvol_harness::FolderHarness;
using lumvol_harness::HarnessNode;

namespace {

uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

std::string Entry(const char* sig, size_t length, char fill) {
  std::string e(length, fill);
  e[0] = sig[0];
  e[1] = sig[1];
  e[2] = char(length);
  e[3] = 1;
  return e;
}

struct Written {
  std::string systemUse;  // of the record, after the name and its pad byte
  std::string area;       // the continuation area its CE entry names (empty: none)
  size_t recordLength = 0;
};

// The root's record of that identifier in the image ("\0" its "." record), its system use and its
// continuation area.
Written RecordOf(const std::string& image, const std::string& ident) {
  const std::string pvd = ReadBlocks(image, 16, 1);
  const std::string dir = ReadBlocks(image, Le32(pvd, 158), 1);
  Written w;
  for (size_t at = 0; at + 34 <= dir.size() && dir[at];) {
    const size_t length = uint8_t(dir[at]), n = uint8_t(dir[at + 32]);
    if (dir.compare(at + 33, n, ident) == 0 && n == ident.size()) {
      w.recordLength = length;
      const size_t su = at + 33 + n + (n & 1 ? 0 : 1);
      w.systemUse = dir.substr(su, at + length - su);
      for (size_t e = 0; e + 4 <= w.systemUse.size() && uint8_t(w.systemUse[e + 2]) >= 4;
           e += uint8_t(w.systemUse[e + 2]))
        if (w.systemUse.compare(e, 2, "CE") == 0) {
          const std::string block = ReadBlocks(image, Le32(w.systemUse, e + 4), 1);
          w.area = block.substr(Le32(w.systemUse, e + 12), Le32(w.systemUse, e + 20));
        }
      return w;
    }
    at += length;
  }
  ADD_FAILURE() << ident << " not in the root";
  return w;
}

}  // namespace

// An entry set that ends in a stray byte (the pad byte of the record it came from, or damage) is written
// again without it: in the record where the set fits, as whole entries and a CE entry where it does not, and
// the area holds the entries the record could not, from its first byte to its last.
TEST(LumvolSystemUse, OnlyWholeEntriesGoIntoRecordsAndContinuationAreas) {
  const std::string dir = testsupport::MakeTempDir("fsu");
  const std::string nm = Entry("NM", 5 + 210, 'n'), px = Entry("PX", 36, 'p'), tf = Entry("TF", 19, 't');
  struct Case {
    const char* ident;
    std::string given;
    std::string record;  // what the record holds (a CE entry in it aside)
    std::string area;
  };
  std::vector<Case> cases = {
      // Whole, with the pad byte it had: as it was (33 + 11 + 56 + 36 + 19 + 1 = 156).
      {"SHORT.TXT", Entry("NM", 5 + 51, 's') + px + tf + std::string(1, '\0'),
       Entry("NM", 5 + 51, 's') + px + tf + std::string(1, '\0'), ""},
      // Too long for the record: everything goes on in the area, the stray byte nowhere.
      {"LONG.TXT", nm + px + std::string(1, '\0'), "", nm + px},
      {"DAMAGED.TXT", tf + nm + px + std::string(3, 'x'), tf, nm + px},
  };
  FolderHarness h;
  h.Reset(false, false);
  // A regular file's name in two parts (the first continued), a mode and times that need an area together: its
  // entries whole as they were, what the record cannot hold in the area.
  std::string regular = Entry("PX", 36, '\0');
  regular[4] = char(0xA4), regular[5] = char(0x81);  // 0100644
  std::string first = Entry("NM", 5 + 95, 'a'), second = Entry("NM", 5 + 70, 'b');
  first[4] = 1, second[4] = 0;
  cases.push_back({"SPLITNAM.TXT", first + second + regular + tf, first + second, regular + tf});
  for (Case& c : cases) {
    HarnessNode* n = h.AddFixed(nullptr, c.ident, u"x", 0, 0);
    n->iso.systemUse = reinterpret_cast<BYTE*>(c.given.data());
    n->iso.systemUseLength = c.given.size();
  }
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string image = dir + "/fixed.iso";
  ASSERT_EQ(h.Write(image), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ident);
    const Written w = RecordOf(image, std::string(c.ident) + ";1");
    EXPECT_EQ(w.recordLength % 2, 0u);
    std::string record = w.systemUse;
    if (const size_t ce = record.find("CE\x1c\x01"); ce != std::string::npos) record.erase(ce, 28);
    // One pad byte after system use of odd length, none after even.
    if (record.size() % 2 == 1 || (record.size() > c.record.size() && record.back() == '\0'))
      record.pop_back();
    EXPECT_EQ(record, c.record);
    EXPECT_EQ(w.area, c.area);
  }
}

namespace {

// Rock Ridge entries of a given length for every node: the root's fill 62 bytes, which beside its marks (109
// bytes) make odd system use; a file's fill the 207 bytes left beside an identifier of 14 bytes, one more than
// a record of even length holds.
size_t FixedLengthEntries(const FileTreeEntry* node, BYTE* out, size_t room) {
  const bool root = node->owner == nullptr;
  std::string rr = root ? Entry("PX", 36, 'p') + Entry("TF", 26, 't')
                        : Entry("NM", 5 + 140, 'n') + Entry("PX", 36, 'p') + Entry("TF", 26, 't');
  const size_t n = std::min(room, rr.size());
  std::memcpy(out, rr.data(), n);
  return n;
}

}  // namespace

// New entries' records: the pad byte after odd system use never makes a record longer than 254 bytes (the
// entries that would go on in a continuation area instead), and the root's "." record with its marks is of
// even length too.
TEST(LumvolSystemUse, NewRecordsStayEvenAndWithinTheirLength) {
  const std::string dir = testsupport::MakeTempDir("nsu");
  FolderHarness h;
  h.Reset(false, false);
  IsoFmtSetRockRidge(FixedLengthEntries);
  h.AddFile(nullptr, "ABCDEFGH.TXT", u"x", "", 0);  // identifier ABCDEFGH.TXT;1, 14 bytes
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string image = dir + "/new.iso";
  ASSERT_EQ(h.Write(image), 0);
  IsoFmtSetRockRidge(nullptr);
  const Written self = RecordOf(image, std::string(1, '\0'));
  EXPECT_EQ(self.recordLength % 2, 0u);
  EXPECT_EQ(self.systemUse.size(), 109u + 62u + 1u);
  const Written file = RecordOf(image, "ABCDEFGH.TXT;1");
  EXPECT_EQ(file.recordLength % 2, 0u);
  EXPECT_LE(file.recordLength, 254u);
  EXPECT_EQ(file.systemUse.find("NM"), 0u);
  EXPECT_NE(file.systemUse.find("CE"), std::string::npos);
  EXPECT_EQ(file.area, Entry("PX", 36, 'p') + Entry("TF", 26, 't'));
}
