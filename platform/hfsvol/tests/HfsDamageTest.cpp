// Damaged catalogs and volume headers are refused with an error, never walked forever or past their bounds;
// and a reference number given again after an unmount does not continue the old volume's listing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "HfsFixture.h"
#include "hfsvol.h"

namespace {

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// body.
#define REQUIRE_HFSUTILS() \
  if (!HaveHfsutils()) GTEST_SKIP() << "hfsutils (hformat, hcopy) not installed"

// The casts to BYTE keep bytes of 0x80 and above from being sign-extended where char is signed.
DWORD Be16(const std::string& s, size_t at) { return DWORD(BYTE(s[at])) << 8 | BYTE(s[at + 1]); }
DWORD Be32(const std::string& s, size_t at) { return Be16(s, at) << 16 | Be16(s, at + 2); }
void SetBe16(std::string& s, size_t at, DWORD v) {
  s[at] = char(v >> 8);
  s[at + 1] = char(v);
}
void SetBe32(std::string& s, size_t at, DWORD v) {
  SetBe16(s, at, v >> 16);
  SetBe16(s, at + 2, v);
}

// Byte positions of a volume image's catalog nodes (the catalog in one extent, as hformat makes it).
struct CatalogMap {
  // A reference, not a copy: the string must outlive the map, and damage written to it shows in
  // later calls.
  const std::string& image;
  // The volume header at byte 1024 gives the first allocation block in 512-byte units (+28), the
  // catalog's first extent (+150) and the allocation block size (+20). With 5, 10 and 512, node 2
  // is at 2560 + 5120 + 1024 = 8704.
  size_t Node(DWORD n) const {
    const size_t mdb = 1024;
    return Be16(image, mdb + 28) * 512 + Be16(image, mdb + 150) * Be32(image, mdb + 20) + n * 512;
  }
  DWORD Root() const { return Be32(image, Node(0) + 16); }
  DWORD FirstLeaf() const { return Be32(image, Node(0) + 24); }
  DWORD LastLeaf() const { return Be32(image, Node(0) + 28); }
  // Record offsets are stored backwards from the node's end: record 0's at byte 510, record 2's at
  // 506.
  size_t Record(DWORD n, int i) const { return Node(n) + Be16(image, Node(n) + 510 - 2 * i); }
};

// Lists the root folder by index until the reader stops; at most `limit` entries.
int ListRoot(short ref, int limit, int* listed) {
  *listed = 0;
  // HFS_OK comes back only when the limit is reached; a listing that ends normally answers
  // HFS_NOT_FOUND. The block is built anew each time because the call overwrites dirId with the
  // entry's own id.
  for (short i = 1; i <= limit; ++i) {
    HFS_CATINFO info;
    info.vRefNum = ref;
    info.dirId = kHfsRootFolderId;
    info.index = i;
    const int rc = Q9volGetCatInfo(&info);
    if (rc != HFS_OK) return rc;
    ++*listed;
  }
  return HFS_OK;
}

class HfsDamageTest : public ::testing::Test {
 protected:
  void SetUp() override { Q9volInit(); }
  // The name serves as both volume name and file prefix, so "b" with 3 files gives b0, b1 and b2.
  // It goes into the shell line unquoted and must hold no spaces.
  bool MakeVolume(const std::string& image, const std::string& name, int files) {
    std::string script = "dd if=/dev/zero of=" + image + " bs=1k count=800 2>/dev/null && hformat -l " + name +
                         " " + image + " >/dev/null && echo x > f && hmount " + image + " >/dev/null";
    for (int i = 0; i < files; ++i) script += " && hcopy -r f :" + name + std::to_string(i);
    return s_.Run(script + " && humount >/dev/null");
  }
  HfsScratch s_;
};

TEST_F(HfsDamageTest, DamagedVolumesAreRefused) {
  REQUIRE_HFSUTILS();
  ASSERT_TRUE(MakeVolume("v.img", "f", 24));
  const std::string good = s_.ReadFile("v.img");
  {
    const CatalogMap map{good};
    // A root that differs from the first leaf means the tree has an index level, which the
    // child-link case overwrites; two different leaves are needed for the looping links.
    ASSERT_NE(map.Root(), map.FirstLeaf()) << "the fixture needs an index node";
    ASSERT_NE(map.FirstLeaf(), map.LastLeaf());
  }
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  // In a node, bytes 0 to 3 are the forward link, 4 to 7 the back link and 10 to 11 the record
  // count. Byte 508 holds record 1's offset, and 0x1FE (510) points it into the offset table
  // itself. In an index record the child's node number follows 38 bytes of key; in a leaf key,
  // byte 6 is the name length, at most 31. The extent case starts the catalog at the block count,
  // one past the last block.
  const Case cases[] = {
      {"leaf links loop back", [](std::string& s) { const CatalogMap m{s}; SetBe32(s, m.Node(m.LastLeaf()), m.FirstLeaf()); }},
      {"leaf links to itself", [](std::string& s) { const CatalogMap m{s}; SetBe32(s, m.Node(m.FirstLeaf()), m.FirstLeaf()); }},
      {"record offset past the offset table",
       [](std::string& s) { const CatalogMap m{s}; SetBe16(s, m.Node(m.FirstLeaf()) + 508, 0x1FE); }},
      {"record count beyond the node", [](std::string& s) { const CatalogMap m{s}; SetBe16(s, m.Node(m.FirstLeaf()) + 10, 300); }},
      {"index child is the index node itself",
       [](std::string& s) { const CatalogMap m{s}; SetBe32(s, m.Record(m.Root(), 0) + 38, m.Root()); }},
      {"root node past the catalog's end", [](std::string& s) { const CatalogMap m{s}; SetBe32(s, m.Node(0) + 16, 0xFFFF); }},
      {"key name longer than a name", [](std::string& s) { const CatalogMap m{s}; s[m.Record(m.FirstLeaf(), 2) + 6] = char(60); }},
      {"header node with a back link", [](std::string& s) { const CatalogMap m{s}; SetBe32(s, m.Node(0) + 4, 1); }},
      {"header's forward link is not a map node",
       [](std::string& s) { const CatalogMap m{s}; SetBe32(s, m.Node(0), m.FirstLeaf()); }},
      {"header's forward link past the catalog's end", [](std::string& s) { const CatalogMap m{s}; SetBe32(s, m.Node(0), 0xFFFF); }},
      {"catalog extent past the volume's end", [](std::string& s) { SetBe16(s, 1024 + 150, Be16(s, 1024 + 18)); }},
      {"allocation block size not whole blocks", [](std::string& s) { SetBe32(s, 1024 + 20, 700); }},
  };
  for (const Case& c : cases) {
    // Each case starts from the undamaged image, so one damage never hides another.
    std::string bad = good;
    c.damage(bad);
    s_.WriteFile("bad.img", bad);
    std::FILE* f = std::fopen(s_.Path("bad.img").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    short ref = 0;
    const int mounted = Q9volMountFile(f, 0, &ref);
    if (mounted == HFS_OK) {
      int listed = 0;
      // The volume holds 24 files, so reaching 200 entries can only mean that the walk went round.
      const int rc = ListRoot(ref, 200, &listed);
      EXPECT_NE(rc, HFS_OK) << c.what << ": listed " << listed << " entries without end";
      // HFS_NOT_FOUND would pass the damaged catalog off as a complete, shorter listing.
      EXPECT_NE(rc, HFS_NOT_FOUND) << c.what << ": listed " << listed << " entries as if whole";
      Q9volUnmount(ref);
    } else {
      EXPECT_EQ(mounted, HFS_DAMAGED) << c.what;
    }
    std::fclose(f);
  }
}

// Entry 1 is read on the first volume and entry 2 on the second: a listing position kept under the
// old number would carry on in the wrong catalog.
TEST_F(HfsDamageTest, ReusedReferenceNumberListsTheNewVolume) {
  REQUIRE_HFSUTILS();
  ASSERT_TRUE(MakeVolume("a.img", "a", 2));
  ASSERT_TRUE(MakeVolume("b.img", "b", 3));
  std::FILE* a = std::fopen(s_.Path("a.img").c_str(), "rb");
  std::FILE* b = std::fopen(s_.Path("b.img").c_str(), "rb");
  ASSERT_TRUE(a && b);
  short refA = 0, refB = 0;
  ASSERT_EQ(Q9volMountFile(a, 0, &refA), HFS_OK);
  BYTE name[32] = {};
  HFS_CATINFO info;
  info.vRefNum = refA;
  info.dirId = kHfsRootFolderId;
  info.index = 1;
  info.name = name;
  ASSERT_EQ(Q9volGetCatInfo(&info), HFS_OK);
  ASSERT_EQ(Q9volUnmount(refA), HFS_OK);
  ASSERT_EQ(Q9volMountFile(b, 0, &refB), HFS_OK);
  ASSERT_EQ(refB, refA);  // the number is given again
  // Clears what the first call wrote into the block, dirId among it.
  info = HFS_CATINFO{};
  info.vRefNum = refB;
  info.dirId = kHfsRootFolderId;
  info.index = 2;
  info.name = name;
  ASSERT_EQ(Q9volGetCatInfo(&info), HFS_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "b1");
  Q9volUnmount(refB);
  std::fclose(a);
  std::fclose(b);
}

}  // namespace
