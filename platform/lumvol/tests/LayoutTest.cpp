// Layout: violations, fixed extents, off-disc nodes, placement order, repeatability, the link table.
#include <gtest/gtest.h>

#include <cstring>

#include "ByteOrder.h"
#include "FolderHarness.h"
#include "TestEnv.h"
#include "TestTools.h"
#include "VolumeState.h"

using namespace lumvol_test;
using lumvol_harness::FolderHarness;
using lumvol_harness::HarnessNode;

namespace {

// The return code is dropped, so without a volume this yields null. Callers use it only after
// Reset, and the pointer is good for that volume alone.
VOLREC* Vol() {
  VOLREC* v = nullptr;
  IsoFmtGetVolume(&v, nullptr);
  return v;
}

// The list head is a sentinel that holds no violation, so the walk starts at head->next and an
// empty result means a layout without complaints. List order is kept, which lets callers ask for
// the first or the last one reported. The head is not checked for null, so a volume must exist.
std::vector<std::pair<DWORD, FileTreeEntry*>> Violations() {
  VIOLATION* head = nullptr;
  IsoFmtGetVolume(nullptr, &head);
  std::vector<std::pair<DWORD, FileTreeEntry*>> out;
  for (VIOLATION* p = head->next; p; p = p->next) out.push_back({p->code, p->node});
  return out;
}

// The static counter gives each call its own file name, so two sources made in one test can't
// overwrite each other, whatever directory they land in.
std::string Src(uint64_t size, unsigned seed = 1) {
  static int n = 0;
  std::string p = testsupport::MakeTempDir("f") + "/f" + std::to_string(n++);
  WritePatternFile(p, size, seed);
  return p;
}

}  // namespace

// The harness is set up before build runs, so a case may change the volume's switches as well as
// link nodes. A case that leaves offender null has its violation code checked but not the node it
// points at.
TEST(LumvolLayout, ViolationsOfBadTrees) {
  struct Case {
    const char* what;
    DWORD expect;  // 0: no violation
    bool fatal;
    void (*build)(FolderHarness&, HarnessNode*& offender);
  } cases[] = {
      {"ISO names clash", ISOV_NOT_UNIQUE, true,
       [](FolderHarness& h, HarnessNode*& o) {
         // Only the ISO 9660 names are equal here. The Joliet names differ, so the clash can come
         // from one tree alone, and the node linked second is the one to be blamed.
         h.AddFile(nullptr, "A.TXT", u"a.txt", "", 1);
         o = h.AddFile(nullptr, "A.TXT", u"b.txt", "", 1);
       }},
      {"Joliet names differ in case only", ISOV_NOT_UNIQUE, true,
       [](FolderHarness& h, HarnessNode*& o) {
         h.AddFile(nullptr, "A.TXT", u"NAME.TXT", "", 1);
         o = h.AddFile(nullptr, "B.TXT", u"Name.txt", "", 1);
       }},
      {"Joliet names of an earlier session differ in case only, as the disc holds them", 0, false,
       [](FolderHarness& h, HarnessNode*&) {
         // The ISO names are kept apart on purpose, so that the Joliet pair is the only thing the
         // layout could object to.
         h.AddFixed(nullptr, "README.TXT;1", u"README.txt", 0, 0);
         h.AddFixed(nullptr, "README_1.TXT;1", u"Readme.txt", 0, 0);
       }},
      {"a new Joliet name that an earlier session's holds", ISOV_NOT_UNIQUE, true,
       [](FolderHarness& h, HarnessNode*& o) {
         // One new node in the pair is enough to make it a clash, and the new node is the
         // offender, since the earlier session's name can't be changed.
         h.AddFixed(nullptr, "README.TXT;1", u"Readme.txt", 0, 0);
         o = h.AddFile(nullptr, "A.TXT", u"README.TXT", "", 1);
       }},
      {"non-conforming ISO name, name check on", ISOV_NAME, false,
       [](FolderHarness& h, HarnessNode*& o) {
         // A one-byte source really exists because this violation is not fatal and the image gets
         // written. The fatal cases can pass an empty path, as their write is refused.
         Vol()->checkNames = 1;
         o = h.AddFile(nullptr, "A;B.TXT", u"ab.txt", Src(1), 1);
       }},
      {"several dots, as the naming levels keep them, name check on", 0, false,
       [](FolderHarness& h, HarnessNode*&) {
         Vol()->checkNames = 1;
         h.AddFile(nullptr, "ARCHIVE.TAR.GZ", u"archive.tar.gz", Src(1), 1);
       }},
      {"non-conforming ISO name, name check off", 0, false,
       [](FolderHarness& h, HarnessNode*&) {
         Vol()->checkNames = 0;
         h.AddFile(nullptr, "A;B.TXT", u"ab.txt", Src(1), 1);
       }},
      {"nine levels, level check on", ISOV_DEPTH, false,
       [](FolderHarness& h, HarnessNode*& o) {
         HarnessNode* d = nullptr;
         // The root counts as level 1, so D0 is on level 2 and D7, the eighth folder, on level 9.
         // The loop leaves d at that deepest folder, which is the expected offender. The case
         // relies on Reset leaving the level check on.
         for (int i = 0; i < 8; ++i) d = h.AddDir(d, "D" + std::to_string(i), u"d" + std::u16string(1, char16_t('0' + i)));
         o = d;
       }},
      {"nine levels, level check off", 0, false,
       [](FolderHarness& h, HarnessNode*&) {
         Vol()->checkLevel = 0;
         HarnessNode* d = nullptr;
         for (int i = 0; i < 8; ++i) d = h.AddDir(d, "D" + std::to_string(i), u"d" + std::u16string(1, char16_t('0' + i)));
       }},
      {"record longer than 255 bytes", ISOV_RECORD_SIZE, true,
       [](FolderHarness& h, HarnessNode*& o) { o = h.AddFile(nullptr, std::string(230, 'X') + ".TXT", u"x.txt", "", 1); }},
      {"fixed extent on the volume descriptors", ISOV_GAP, true,
       [](FolderHarness& h, HarnessNode*&) { h.AddFixed(nullptr, "OLD.DAT;1", u"old.dat", 17, 4096); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FolderHarness h;
    h.Reset(true, false);
    VIOLATION* headBefore = nullptr;
    IsoFmtGetVolume(nullptr, &headBefore);
    HarnessNode* offender = nullptr;
    c.build(h, offender);
    const int r = IsoFmtLayout();
    VIOLATION* headAfter = nullptr;
    IsoFmtGetVolume(nullptr, &headAfter);
    EXPECT_EQ(headBefore, headAfter);  // the list head stays where it was
    EXPECT_EQ(headAfter->code, 0u);
    auto found = Violations();
    // Cases without a violation end here and are not written.
    if (!c.expect) {
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(found.empty());
      continue;
    }
    EXPECT_NE(r, 0);
    // A violation shows in the layout's return value and in the list, while the separate result
    // code stays 0.
    EXPECT_EQ(IsoFmtGetResult(), 0);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].first, c.expect);
    // A harness node has one entry in each tree, and the violation may name either of them.
    if (offender) {
      EXPECT_TRUE(found[0].second == &offender->iso || found[0].second == &offender->joliet);
    }
    const std::string img = testsupport::MakeTempDir("v") + "/v.iso";
    const int w = h.Write(img);
    if (c.fatal)
      EXPECT_EQ(w, ISOW_INTERNAL);  // never a wrong image
    else
      EXPECT_EQ(w, ISOW_OK);
  }
}

TEST(LumvolLayout, HugeFlatFolderLaysOutAndListsEveryFile) {
  FolderHarness h;
  h.Reset(true, false);
  // The files are never written, so they need no source. At 42 bytes or more a record, and with no
  // record crossing a block's edge, at most 48 fit in 2048 bytes. One tree's root directory
  // therefore takes at least 417 blocks, which is where the bound of 400 for each of the two trees
  // comes from.
  for (int i = 0; i < 20000; ++i) {
    std::string n = "F" + std::to_string(i) + ".DAT";
    h.AddFile(nullptr, n, std::u16string(n.begin(), n.end()), "", 10);
  }
  ASSERT_EQ(IsoFmtLayout(), 0);
  // 20000 records of 42..44 bytes: the root directory spans many blocks and every file has its own block.
  EXPECT_GE(Vol()->endBlock, 20000u + 2 * 400u);
}

TEST(LumvolLayout, FixedExtentsOffDiscNodesAndPlacementOrder) {
  // The isoinfo check further down looks for the literal block 75, which matches s + 75 only while
  // s is 0.
  const uint32_t s = 0;
  FolderHarness h;
  h.Reset(true, false, s);
  // A block reserved inside the session by its creator (data the creator puts there itself).
  HarnessNode* info = h.AddFixed(nullptr, "INFO.CDP;1", u"Info.cdp", s + 75, 2048);
  std::vector<HarnessNode*> files;
  // Six files of 20 blocks make a run of 120 blocks that begins soon after the descriptors, so
  // block 75 would fall inside it if the layout did not step around the fixed extent.
  for (int i = 0; i < 6; ++i)
    files.push_back(h.AddFile(nullptr, "F" + std::to_string(i) + ".BIN", u"f" + std::u16string(1, char16_t('0' + i)) + u".bin", Src(20 * 2048), 20 * 2048));
  HarnessNode* off = h.AddFile(nullptr, "OFF.BIN", u"off.bin", Src(4096), 4096);
  // Each tree has its own entry for the file, so both need the flag. The listings of both trees
  // are searched for the name after the write.
  off->iso.flags |= FTE_OFFDISC;
  off->joliet.flags |= FTE_OFFDISC;
  IsoFmtUpdateNode(&off->iso);
  ASSERT_EQ(IsoFmtLayout(), 0);
  for (HarnessNode* f : files) {
    // The file covers blocks a to b - 1, so a file that ends right before the fixed block, or
    // starts right after it, passes.
    const uint32_t a = f->iso.start, b = a + 20;
    EXPECT_FALSE(a <= s + 75 && s + 75 < b) << "data laid over the fixed block";
    EXPECT_EQ(f->joliet.start, f->iso.start);  // twins share
  }
  EXPECT_EQ(info->iso.start, s + 75u);
  EXPECT_GT(Vol()->endBlock, s + 75u);
  // Placement order: the list order is the data order.
  for (size_t i = 1; i < files.size(); ++i) EXPECT_LT(files[i - 1]->iso.start, files[i]->iso.start);

  // Repeatable: the same blocks again; starts depend only on what precedes them.
  std::vector<DWORD> first;
  for (HarnessNode* f : files) first.push_back(f->iso.start);
  const DWORD end = Vol()->endBlock;
  ASSERT_EQ(IsoFmtLayout(), 0);
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i]->iso.start, first[i]);
  EXPECT_EQ(Vol()->endBlock, end);
  // Only the last of the six files grows, from 20 to 90 blocks, so the five before it must keep
  // their starts. Both twins get the length because they share one piece of data.
  FteSetLength(&files.back()->iso, 90 * 2048);
  FteSetLength(&files.back()->joliet, 90 * 2048);
  IsoFmtUpdateNode(&files.back()->iso);
  ASSERT_EQ(IsoFmtLayout(), 0);
  for (size_t i = 0; i + 1 < files.size(); ++i) EXPECT_EQ(files[i]->iso.start, first[i]);
  // The source file holds just 20 * 2048 bytes, so the lengths go back to that before the image is
  // written.
  FteSetLength(&files.back()->iso, 20 * 2048);
  FteSetLength(&files.back()->joliet, 20 * 2048);

  // The program moves a node to the front of the placement list: its data goes first.
  VOLREC* v = Vol();
  FileTreeEntry* last = &files.back()->iso;
  // Unhooking comes first, while last->previous is still set. It is not checked for null because
  // the other files were linked earlier and stand before this one. With no node after it, the
  // volume's tail pointer has to step back instead.
  last->previous->next = last->next;
  if (last->next) last->next->previous = last->previous; else v->lastPlaced = last->previous;
  last->previous = nullptr;
  // The old front must get its back link before firstPlaced is overwritten, or the address of that
  // node would be lost.
  last->next = v->firstPlaced;
  v->firstPlaced->previous = last;
  v->firstPlaced = last;
  ASSERT_EQ(IsoFmtLayout(), 0);
  for (size_t i = 0; i + 1 < files.size(); ++i) EXPECT_LT(last->start, files[i]->iso.start);

  // Written: the off-disc file is in neither tree, the fixed file points at its block.
  const std::string img = testsupport::MakeTempDir("fx") + "/fx.iso";
  ASSERT_EQ(h.Write(img), 0);
  EXPECT_FALSE(h.stats.outOfOrder);
  testsupport::ToolChecks tools;
  if (tools.Have("isoinfo")) {
    ToolResult l = RunTool({"isoinfo", "-l", "-i", img});
    EXPECT_EQ(l.out.find("OFF.BIN"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("[     75 00]  INFO.CDP;1"), std::string::npos) << l.out;
    ToolResult j = RunTool({"isoinfo", "-J", "-l", "-i", img});
    EXPECT_EQ(j.out.find("off.bin"), std::string::npos) << j.out;
  }
  // Laying out and writing twice gives the same image.
  const std::string img2 = testsupport::MakeTempDir("fx") + "/fx2.iso";
  // No layout runs between the two writes, so a write that changed the nodes or the layout would
  // show up as a difference between the images.
  ASSERT_EQ(h.Write(img2), 0);
  EXPECT_TRUE(ReadAll(img) == ReadAll(img2));
}

// The layout tells two kinds of fixed extent apart. One that was already linked and is then moved
// into a file by the program may stay there, while one linked after the layout pushes the file
// away.
TEST(LumvolLayout, FixedExtentsNestOnlyWhereTheProgramPlacedThem) {
  FolderHarness h;
  h.Reset(true, false);
  HarnessNode* before = h.AddFile(nullptr, "A.BIN", u"a.bin", Src(3 * 2048), 3 * 2048);
  HarnessNode* volume = h.AddFile(nullptr, "VOL.___", u"vol.___", Src(100 * 2048), 100 * 2048);
  HarnessNode* after = h.AddFile(nullptr, "Z.BIN", u"z.bin", Src(50 * 2048), 50 * 2048);
  // A hybrid volume's file: linked with the tree, then placed inside the volume file as the layout put it.
  HarnessNode* inner = h.AddFixed(nullptr, "INNER.TXT;1", u"inner.txt", 0, 0);
  ASSERT_EQ(IsoFmtLayout(), 0);
  // These starts are taken while the inner file is still empty, so they show where the files lie
  // without it.
  const DWORD volStart = volume->iso.start, zStart = after->iso.start;
  for (FileTreeEntry* n : {&inner->iso, &inner->joliet}) {
    // The inner file takes blocks volStart + 10 to volStart + 14, well within the 100 blocks of
    // the volume file. It is moved without being unlinked, which is what keeps the nesting
    // allowed.
    n->start = volStart + 10;
    FteSetLength(n, 5 * 2048);
  }
  ASSERT_EQ(IsoFmtLayout(), 0);
  EXPECT_EQ(volume->iso.start, volStart);
  EXPECT_EQ(after->iso.start, zStart);
  EXPECT_EQ(inner->iso.start, volStart + 10);
  EXPECT_LT(before->iso.start, volStart);

  // An extent linked after the layout lies inside a file that keeps its place: the file moves.
  auto overlaps = [](const HarnessNode* file, const HarnessNode* fixed) {
    // Lengths are rounded up to whole blocks, so 2049 bytes count as two. Both ranges exclude
    // their end, so extents that merely touch do not overlap.
    const uint64_t a = file->iso.start, b = a + (FteLength(&file->iso) + 2047) / 2048;
    const uint64_t f = fixed->iso.start, g = f + (FteLength(&fixed->iso) + 2047) / 2048;
    return a < g && f < b;
  };
  // Blocks zStart + 20 to zStart + 23 lie within the 50 blocks of Z.BIN, so that file has to move,
  // while the volume file before it keeps its start.
  HarnessNode* late = h.AddFixed(nullptr, "LATE.BIN;1", u"late.bin", zStart + 20, 4 * 2048);
  ASSERT_EQ(IsoFmtLayout(), 0);
  for (const HarnessNode* f : {before, volume, after}) EXPECT_FALSE(overlaps(f, late)) << f->isoName;
  EXPECT_EQ(volume->iso.start, volStart);
  // Linked again, the hybrid file is a new extent too.
  IsoFmtUnlinkNode(&inner->iso);
  IsoFmtUnlinkNode(&inner->joliet);
  ASSERT_EQ(IsoFmtLinkFile(nullptr, &inner->iso), ISOL_OK);
  ASSERT_EQ(IsoFmtLinkFile(nullptr, &inner->joliet), ISOL_OK);
  ASSERT_EQ(IsoFmtLayout(), 0);
  for (const HarnessNode* f : {before, volume, after}) {
    EXPECT_FALSE(overlaps(f, late)) << f->isoName;
    EXPECT_FALSE(overlaps(f, inner)) << f->isoName;
  }
}

TEST(LumvolLayout, JolietLinkTableFollowsTheDescriptors) {
  FolderHarness h;
  h.Reset(true, false);
  HarnessNode* a = h.AddDir(nullptr, "ALPHA", u"Alpha");
  HarnessNode* b = h.AddDir(a, "BETA", u"Beta");
  h.AddFile(b, "X.TXT", u"x.txt", Src(10), 10);
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string img = testsupport::MakeTempDir("lt") + "/lt.iso";
  ASSERT_EQ(h.Write(img), 0);
  // 16 PVD, 17 Joliet SVD, 18 terminator, 19 the table.
  std::string t = ReadBlocks(img, 19, 1);
  ASSERT_EQ(t.size(), 2048u);
  EXPECT_EQ(t.substr(0, 37), "Molvantix Joliet directory link table");
  // Reads a 32-bit little-endian number at a byte offset in the table's block.
  auto u = [&](size_t off) { return lumvol::GetLe32(reinterpret_cast<const uint8_t*>(t.data()) + off); };
  VOLREC* v = Vol();
  // Each pair holds the Joliet directory's start first and the ISO 9660 one second, with parents
  // before children. The file X.TXT gets no pair.
  std::vector<std::pair<uint32_t, uint32_t>> expect = {{v->jolietRoot->start, v->isoRoot->start},
                                                       {a->joliet.start, a->iso.start},
                                                       {b->joliet.start, b->iso.start}};
  // Pairs are 8 bytes each from offset 48, so Beta, with i = 2, has its two numbers at 64 and 68,
  // and the closing pair begins at 72.
  for (size_t i = 0; i < expect.size(); ++i) {
    EXPECT_EQ(u(48 + 8 * i), expect[i].first);
    EXPECT_EQ(u(52 + 8 * i), expect[i].second);
  }
  EXPECT_EQ(u(48 + 8 * 3), 0u);  // closing pair
  // If both trees gave the same start, a table with its columns swapped would pass the checks
  // above.
  EXPECT_NE(a->joliet.start, a->iso.start);
}

TEST(LumvolLayout, MoreFoldersThanPathTablesCanNumber) {
  FolderHarness h;
  h.Reset(false, false);
  HarnessNode* parents[256];
  for (int i = 0; i < 256; ++i) parents[i] = h.AddDir(nullptr, "P" + std::to_string(i), u"p");
  // Folder i goes into parent i / 256, so 257 becomes D1 in P1. With the root that makes 1 + 256 +
  // 65536 = 65793 folders, more than the 16-bit parent numbers of a path table can hold, while
  // names stay unique within each ISO folder and the tree is only three levels deep.
  for (int i = 0; i < 256 * 256; ++i) h.AddDir(parents[i / 256], "D" + std::to_string(i % 256), u"d");
  EXPECT_NE(IsoFmtLayout(), 0);
  auto found = Violations();
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.back().first, ISOV_ALLOCATION);
  EXPECT_EQ(h.Write(testsupport::MakeTempDir("m") + "/m.iso"), ISOW_INTERNAL);
}

// A folder's records come in the ISO 9660 order (name parts and extensions padded with blanks) or, in the
// Joliet tree, the bytes' order, whatever order the files were linked in: also where the two orders disagree
// and where a name only begins another.
TEST(LumvolLayout, RecordsTakeTheTreesOrderWhateverTheLinkOrder) {
  // The two lists are independent, so the same index need not mean the same file. In the first
  // case the ISO order pads "A" with a blank (0x20), which sorts before "-" (0x2D), so A.TXT
  // leads. By bytes "-" comes before "." (0x2E), so A-B.txt leads.
  struct Case {
    std::vector<std::string> isoOrder;
    std::vector<std::u16string> jolietOrder;
  } cases[] = {
      {{"A.TXT", "A-B.TXT"}, {u"A-B.txt", u"A.txt"}},
      {{"AB", "AB.C", "AB-C"}, {u"AB", u"AB-C", u"AB.C"}},
      {{"X.TXT", "X.TXT1", "XY"}, {u"X.TXT", u"X.TXT1", u"XY"}},
  };
  for (const Case& c : cases)
    for (const bool reversed : {false, true}) {
      ASSERT_EQ(IsoFmtInit(2048, 1), 0);
      // The volume keeps the addresses of these entries, so the vectors get their full size here
      // and must not grow while the nodes are linked.
      std::vector<FileTreeEntry> iso(c.isoOrder.size()), joliet(c.jolietOrder.size());
      for (size_t k = 0; k < iso.size(); ++k) {
        // Only the link order is turned round. Index i remains the expected place, so with three
        // names k = 0 links the entry that belongs last.
        const size_t i = reversed ? iso.size() - 1 - k : k;
        iso[i].name = c.isoOrder[i].c_str();
        iso[i].version = 1;
        joliet[i].name = c.jolietOrder[i].c_str();
        // The flag has to be set before linking, because with a null parent it decides which
        // tree's root takes the node.
        joliet[i].flags = FTE_JOLIET;
        ASSERT_EQ(IsoFmtLinkFile(nullptr, &iso[i]), ISOL_OK);
        ASSERT_EQ(IsoFmtLinkFile(nullptr, &joliet[i]), ISOL_OK);
      }
      ASSERT_EQ(IsoFmtLayout(), 0);
      // This refers to data inside the live volume, so it must be read before IsoFmtReset.
      const lumvol::Layout& l = lumvol::Volume()->layout;
      std::vector<const FileTreeEntry*> isoGot, jolietGot, isoWant, jolietWant;
      for (const lumvol::DirRecord& r : l.iso.dirs[0].records) isoGot.push_back(r.node);
      for (const lumvol::DirRecord& r : l.joliet.dirs[0].records) jolietGot.push_back(r.node);
      // Entries are compared by address, so a record with the right name but the wrong node would
      // fail too.
      for (size_t i = 0; i < iso.size(); ++i) {
        isoWant.push_back(&iso[i]);
        jolietWant.push_back(&joliet[i]);
      }
      EXPECT_EQ(isoGot, isoWant) << c.isoOrder[0] << (reversed ? " reversed" : "");
      EXPECT_EQ(jolietGot, jolietWant) << c.isoOrder[0] << (reversed ? " reversed" : "");
      IsoFmtReset();
    }
}
