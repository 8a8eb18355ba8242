// The write pass as the callbacks see it: order, index calls, gaps, copies, cancel and read errors, raw mode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ByteOrder.h"
#include "FolderHarness.h"
#include "TestEnv.h"
#include "TestTools.h"

using namespace lumvol_test;
using lumvol_harness::FolderHarness;
using lumvol_harness::HarnessNode;

namespace {

VOLREC* ContractVol() {
  VOLREC* v = nullptr;
  IsoFmtGetVolume(&v, nullptr);
  return v;
}

struct Tree {
  std::string dir;
  std::vector<HarnessNode*> files;
};

Tree Populate(FolderHarness& h) {
  Tree t;
  t.dir = testsupport::MakeTempDir("src");
  const uint64_t sizes[] = {0, 1, 2047, 2048, 2049, 100000, 3 << 20};
  HarnessNode* sub = h.AddDir(nullptr, "SUB", u"Sub");
  int i = 0;
  for (uint64_t size : sizes) {
    std::string path = t.dir + "/f" + std::to_string(i);
    WritePatternFile(path, size, unsigned(i + 1));
    std::string iso = "F" + std::to_string(i) + ".BIN";
    std::u16string jol = u"file " + std::u16string(1, char16_t('0' + i)) + u".bin";
    t.files.push_back(h.AddFile(i % 2 ? sub : nullptr, iso, jol, path, size));
    ++i;
  }
  return t;
}

std::string Img(const char* name) { return testsupport::MakeTempDir("w") + "/" + name; }

}  // namespace

TEST(LumvolWrite, IndexModeWritesEveryBlockOnceInOrder) {
  for (bool udf : {false, true}) {
    SCOPED_TRACE(udf ? "with UDF" : "without UDF");
    FolderHarness h;
    h.Reset(true, udf, 0);
    Populate(h);
    ASSERT_EQ(IsoFmtLayout(), 0);
    const std::string img = Img("i.iso");
    ASSERT_EQ(h.Write(img), 0);
    const lumvol_harness::WriteStats& s = h.stats;
    EXPECT_FALSE(s.outOfOrder);
    EXPECT_EQ(s.openIndexCalls, 1);
    EXPECT_EQ(s.closeIndexCalls, 1);
    EXPECT_EQ(s.blocksWritten, uint64_t(ContractVol()->endBlock));
    EXPECT_EQ(s.writeIndexEntries, 6);  // every file with data, once; the empty one has none
    EXPECT_EQ(s.sourcesOpened, 0);
    if (udf) {
      EXPECT_GT(s.gapRecords, 0);  // the run up to the anchor is a zero record, not sectors
    }
    EXPECT_EQ(IsoFmtGetResult(), 1);
  }
}

TEST(LumvolWrite, CopiedFilesGiveTheSameImageAsIndexedOnes) {
  FolderHarness h;
  h.Reset(true, false);
  Tree t = Populate(h);
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string indexed = Img("a.iso");
  ASSERT_EQ(h.Write(indexed), 0);
  struct Policy {
    const char* what;
    void (*apply)(VOLREC*, Tree&);
    int expectOpened;
  } policies[] = {
      {"fast size", [](VOLREC* v, Tree&) { v->fastSize = 4096; }, 4},
      {"limited fast window", [](VOLREC* v, Tree&) { v->fastSize = 0; v->fastWindow = 1000; v->fastMaxFile = 2048; }, 3},
      {"slow source", [](VOLREC* v, Tree& t) {
         v->fastWindow = 0x7FFFFFFF;
         t.files[5]->iso.flags |= FTE_SLOWSOURCE;
       }, 1},
  };
  for (const Policy& p : policies) {
    SCOPED_TRACE(p.what);
    p.apply(ContractVol(), t);
    const std::string copied = Img("b.iso");
    ASSERT_EQ(h.Write(copied), 0);
    EXPECT_EQ(h.stats.sourcesOpened, p.expectOpened);
    EXPECT_FALSE(h.stats.outOfOrder);
    EXPECT_TRUE(ReadAll(indexed) == ReadAll(copied)) << "disc bytes differ";
  }
}

TEST(LumvolWrite, CancelAndSourceFailures) {
  FolderHarness h;
  h.Reset(true, false);
  Tree t = Populate(h);
  ASSERT_EQ(IsoFmtLayout(), 0);
  h.cancelAtProgressCall = 2;
  EXPECT_EQ(h.Write(Img("c.iso")), ISOW_CANCELLED);
  EXPECT_EQ(h.stats.closeIndexCalls, 1);  // the index is closed all the same
  EXPECT_EQ(IsoFmtGetResult(), 0);
  h.cancelAtProgressCall = -1;

  // An index that could not be opened is closed all the same, and nothing is written.
  h.stats = {};
  h.failOpenIndex = true;
  EXPECT_EQ(h.Write(Img("i.iso")), ISOW_CANCELLED);
  EXPECT_EQ(h.stats.openIndexCalls, 1);
  EXPECT_EQ(h.stats.closeIndexCalls, 1);
  EXPECT_EQ(h.stats.blocksWritten, 0u);
  h.failOpenIndex = false;

  t.files[5]->iso.flags |= FTE_SLOWSOURCE;
  h.failOpenSource = true;
  EXPECT_EQ(h.Write(Img("d.iso")), ISOW_OPEN_ERROR);
  h.failOpenSource = false;
  h.truncateReadsAfter = 1000;  // the source shrank after layout
  EXPECT_EQ(h.Write(Img("e.iso")), ISOW_READ_ERROR);
  h.truncateReadsAfter = UINT64_MAX;
  EXPECT_EQ(h.Write(Img("f.iso")), ISOW_OK);
  EXPECT_EQ(IsoFmtGetResult(), 1);
}

TEST(LumvolWrite, RawModeCdXa) {
  // The way a CD Extra session is built: XA attributes, mode-2 values, one fixed block it fills itself.
  FolderHarness h;
  h.Reset(true, false, 0);
  IsoFmtSetOption(23, 76);
  IsoFmtSetVolumeLabel("ALBUM TITLE LONGER THAN SIXTEEN", 1);
  VOLREC* v = ContractVol();
  v->flags |= VRF_XA | VRF_MODE2;
  IsoFmtClearResult();
  const std::string dir = testsupport::MakeTempDir("xa");
  WritePatternFile(dir + "/sub", 5000, 3);
  WritePatternFile(dir + "/pic", 3000, 4);
  static const BYTE dirXa[7] = {0, 0, 0, 0, 0x55, 0x8D, 0};
  static const BYTE fileXa[7] = {0, 0, 0, 0, 0x55, 0x0D, 1};
  static const BYTE jpeg[14] = {'J', 'P', 'E', 'G', 'M', 'D', 'O', 'S', 0, 0, 0, 0, 0, 0};
  HarnessNode* plus = h.AddDir(nullptr, "CDPLUS", u"CDPlus");
  plus->iso.xaRecord = dirXa;
  plus->joliet.xaRecord = dirXa;
  HarnessNode* sub = h.AddFile(plus, "SUB_INFO.EN", u"SUB_INFO.EN", dir + "/sub", 5000);
  sub->iso.xaRecord = fileXa;
  sub->joliet.xaRecord = fileXa;
  HarnessNode* pic = h.AddFile(plus, "PIC.J", u"Pic.J", dir + "/pic", 3000);
  pic->iso.xaRecord = fileXa;
  pic->iso.typeCreator = jpeg;
  HarnessNode* info = h.AddFixed(plus, "INFO.CDP", u"Info.CDP", 75, 2048);
  ASSERT_EQ(IsoFmtLayout(), 0);
  ASSERT_EQ(IsoFmtGetResult(), 1);
  const std::string img = Img("xa.iso");
  ASSERT_EQ(h.Write(img, 1), 0);
  EXPECT_EQ(IsoFmtGetResult(), 1);
  const lumvol_harness::WriteStats& s = h.stats;
  EXPECT_FALSE(s.indexCallsInRawMode);
  EXPECT_FALSE(s.outOfOrder);
  EXPECT_GT(v->endBlock, 75u);
  ASSERT_EQ(s.vByBlock.size(), size_t(v->endBlock));  // every block, fixed and gap blocks included
  for (size_t i = 0; i < s.vByBlock.size(); ++i) EXPECT_EQ(s.vByBlock[i].first, i);
  // File data: file number 1, data submode; the last block of the file carries the end-of-file bit.
  const uint32_t first = sub->iso.start, last = first + 2;
  EXPECT_EQ(s.vByBlock[first].second, 0x00080001u);
  EXPECT_EQ(s.vByBlock[last].second & 0x00FF00FFu, 0x00890001u);
  EXPECT_EQ(info->iso.start, 75u);
  // The primary descriptor carries the CD-XA mark and the label cut to 16 characters.
  std::string pvd = ReadBlocks(img, 16, 1);
  EXPECT_EQ(pvd.substr(1024, 8), "CD-XA001");
  EXPECT_EQ(pvd.substr(40, 17), "ALBUM TITLE LONG ");
  // The directory record of PIC.J;1: XA system use, then the Apple type/creator entry.
  std::string dirBlock = ReadBlocks(img, plus->iso.start, 1);
  size_t at = dirBlock.find("PIC.J;1");
  ASSERT_NE(at, std::string::npos);
  std::string su = dirBlock.substr(at + 7, 28);
  EXPECT_EQ(su.substr(4, 4), std::string("\x0D\x55XA", 4));
  EXPECT_EQ(su[8], 1);
  EXPECT_EQ(su.substr(14, 4), std::string("AA\x0E\x02", 4));
  EXPECT_EQ(su.substr(18, 8), "JPEGMDOS");
  testsupport::ToolChecks tools;
  if (tools.Have("xorriso")) {
    ToolResult r = RunTool({"xorriso", "-indev", img, "-find", "/", "-exec", "report_lba"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("'/CDPlus/SUB_INFO.EN'"), std::string::npos) << r.out;
  }
  // pycdlib parses the CD-XA system use (isovfy takes any system use for Rock Ridge and cannot judge it;
  // the attribute bytes, high byte first, are checked above).
  if (tools.HavePython("pycdlib")) {
    const char* script = R"(
import sys, pycdlib
p = pycdlib.PyCdlib(); p.open(sys.argv[1])
r = p.get_record(iso_path='/CDPLUS/SUB_INFO.EN;1')
print('XAFILE', r.xa_record._filenum)
d = p.get_record(iso_path='/CDPLUS')
print('DIRXA', d.xa_record is not None)
)";
    ToolResult r = RunTool({testsupport::kSystemPython, "-c", script, img});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("XAFILE 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DIRXA True"), std::string::npos) << r.out;
  }
}

TEST(LumvolWrite, WriteAsLaidOutKeepsTheLayoutOnlyWhileNothingChanged) {
  for (bool udf : {false, true}) {
    SCOPED_TRACE(udf ? "with UDF" : "without UDF");
    FolderHarness h;
    h.Reset(true, udf);
    Tree t = Populate(h);
    ASSERT_EQ(IsoFmtLayout(), 0);
    const std::string relaid = Img("relaid.iso"), kept = Img("kept.iso");
    ASSERT_EQ(h.Write(relaid), 0);
    ASSERT_EQ(IsoFmtLayout(), 0);
    h.asLaidOut = true;
    ASSERT_EQ(h.Write(kept), 0);
    EXPECT_EQ(ReadAll(kept), ReadAll(relaid));

    // A node linked or renamed since the layout: the write lays the volume out again, as the plain one does.
    struct Change {
      const char* what;
      std::function<void()> make;
    };
    const std::string extra = t.dir + "/extra";
    WritePatternFile(extra, 5000, 9);
    HarnessNode* renamed = t.files[2];
    const Change changes[] = {
        {"linked", [&] { h.AddFile(nullptr, "EXTRA.BIN", u"extra.bin", extra, 5000); }},
        {"renamed", [&] {
           renamed->isoName = "RENAMED.BIN";
           renamed->iso.name = renamed->isoName.c_str();
           IsoFmtUpdateNode(&renamed->iso);
         }},
    };
    for (const Change& c : changes) {
      SCOPED_TRACE(c.what);
      ASSERT_EQ(IsoFmtLayout(), 0);
      c.make();
      h.asLaidOut = true;
      ASSERT_EQ(h.Write(kept), 0);
      h.asLaidOut = false;
      ASSERT_EQ(h.Write(relaid), 0);
      EXPECT_EQ(ReadAll(kept), ReadAll(relaid));
      EXPECT_EQ(uint64_t(ReadAll(kept).size()), uint64_t(ContractVol()->endBlock) * 2048);
    }
  }
}
