// Images written by the formatter, read back by outside tools: names, sizes, contents, dates, both trees,
// the UDF bridge and the boot catalogue.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "FolderHarness.h"
#include "OutsideTools.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "TestTools.h"

using namespace lumvol_test;
using lumvol_harness::FolderHarness;
using lumvol_harness::HarnessNode;

namespace {

const char* kPython = testsupport::kSystemPython;

// A small tree with the cases that matter: empty file, block-sized and odd sizes, a 1 MiB file, a name
// too long for ISO 9660, non-ASCII Joliet names, nesting.
std::string MakeTree() {
  std::string dir = testsupport::MakeTempDir("src");
  namespace fs = std::filesystem;
  fs::create_directories(dir + "/sub/deeper");
  fs::create_directories(dir + "/Ünïcødé");
  WritePatternFile(dir + "/a.txt", 5000, 1);
  WritePatternFile(dir + "/block.bin", 2048, 2);
  WritePatternFile(dir + "/empty", 0, 3);
  WritePatternFile(dir + "/A file with a rather long name beyond ISO limits.txt", 3, 4);
  WritePatternFile(dir + "/sub/big.bin", 1 << 20, 5);
  WritePatternFile(dir + "/sub/deeper/d.c", 77, 6);
  WritePatternFile(dir + "/Ünïcødé/文件.txt", 12345, 7);
  return dir;
}

std::string Image(const char* name) { return testsupport::MakeTempDir("img") + "/" + name; }

}  // namespace

class LumvolToolsReadback : public ::testing::Test {
 protected:
  testsupport::ScopedEnv locale_{"LC_ALL", "C.UTF-8"};  // the tools convert names by the locale
};

TEST_F(LumvolToolsReadback, IsoAndJolietTreesReadByTools) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("xorriso");
  testsupport::ToolChecks tools;
  const std::string src = MakeTree();
  FolderHarness h;
  h.Reset(true, false);
  ASSERT_TRUE(h.AddFolder(src));
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string img = Image("tree.iso");
  ASSERT_EQ(h.Write(img), 0);
  EXPECT_FALSE(h.stats.outOfOrder);

  ToolResult d = RunTool({"isoinfo", "-d", "-i", img});
  EXPECT_NE(d.out.find("Volume id: TESSARO_TEST"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("Joliet with UCS level 3 found"), std::string::npos) << d.out;

  ToolResult l = RunTool({"isoinfo", "-l", "-i", img});
  EXPECT_NE(l.out.find("5000 "), std::string::npos);
  EXPECT_NE(l.out.find("A.TXT;1"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("EMPTY.;1"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("/SUB/DEEPER/"), std::string::npos) << l.out;
  ToolResult j = RunTool({"isoinfo", "-J", "-l", "-i", img});
  EXPECT_NE(j.out.find("A file with a rather long name beyond ISO limits.txt;1"), std::string::npos)
      << j.out;

  if (tools.Have("isovfy")) {
    ToolResult v = RunTool({"isovfy", img});
    EXPECT_NE(v.out.find("No errors found"), std::string::npos) << v.out;
  }

  // Both trees extracted and compared byte for byte.
  ToolResult x = RunTool({"xorriso", "-abort_on", "WARNING", "-indev", img, "-find", "/", "-exec", "report_lba"});
  EXPECT_EQ(x.status, 0) << x.out;
  for (const char* tree : {"on", "off"}) {
    const std::string out = testsupport::MakeTempDir("x");
    ToolResult e = RunTool({"osirrox", "-abort_on", "WARNING", "-read_fs", std::string(tree) == "on" ? "any" : "ecma119", "-indev", img, "-extract", "/", out + "/t"});
    ASSERT_EQ(e.status, 0) << e.out;
    if (std::string(tree) == "on") {
      EXPECT_EQ(RunTool({"diff", "-r", src, out + "/t"}).status, 0) << "Joliet tree differs";
    } else {
      EXPECT_TRUE(ReadAll(out + "/t/SUB/BIG.BIN") == ReadAll(src + "/sub/big.bin")) << "SUB/BIG.BIN";
      EXPECT_TRUE(ReadAll(out + "/t/A.TXT") == ReadAll(src + "/a.txt")) << "A.TXT";
    }
  }
  if (tools.Have("7z")) {
    EXPECT_EQ(RunTool({"7z", "l", img}).status, 0);
  }
  if (tools.Have("bsdtar")) {
    ToolResult t = RunTool({"bsdtar", "-tf", img});
    EXPECT_EQ(t.status, 0);
    EXPECT_NE(t.out.find("sub/deeper/d.c"), std::string::npos) << t.out;
  }

  if (tools.HavePython("pycdlib")) {
    // pycdlib: both trees walk cleanly, Joliet twins share their ISO extents, the file date is the
    // source's modification time in local time with its GMT offset.
    struct stat st {};
    ASSERT_EQ(stat((src + "/a.txt").c_str(), &st), 0);
    struct tm tm {};
    localtime_r(&st.st_mtime, &tm);
    const std::string expect = std::to_string(tm.tm_year) + " " + std::to_string(tm.tm_mon + 1) + " " +
                               std::to_string(tm.tm_mday) + " " + std::to_string(tm.tm_hour) + " " +
                               std::to_string(tm.tm_min) + " " + std::to_string(tm.tm_sec) + " " +
                               std::to_string(tm.tm_gmtoff / 900);
    const char* script = R"(
import sys, pycdlib
p = pycdlib.PyCdlib(); p.open(sys.argv[1])
iso = p.get_record(iso_path='/A.TXT;1'); jol = p.get_record(joliet_path='/a.txt;1')
assert iso.extent_location() == jol.extent_location(), 'twin extents differ'
big = p.get_record(joliet_path='/sub/big.bin;1')
assert big.get_data_length() == 1 << 20
n = sum(len(f) for _, _, f in p.walk(joliet_path='/'))
assert n == 7, n
d = iso.date
print('DATE', d.years_since_1900, d.month, d.day_of_month, d.hour, d.minute, d.second, d.gmtoffset)
)";
    ToolResult py = RunTool({kPython, "-c", script, img});
    ASSERT_EQ(py.status, 0) << py.out;
    EXPECT_NE(py.out.find("DATE " + expect), std::string::npos) << py.out << " expected " << expect;
  }
}

TEST_F(LumvolToolsReadback, UdfBridgeReadByTools) {
  TESSARO_REQUIRE_TOOL("udfinfo");
  TESSARO_REQUIRE_TOOL("7z");
  testsupport::ToolChecks tools;
  const std::string src = MakeTree();
  FolderHarness h;
  h.Reset(true, true);
  ASSERT_TRUE(h.AddFolder(src));
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string img = Image("udf.iso");
  ASSERT_EQ(h.Write(img), 0);

  // The volume alone, then the track: the volume and the run-out the program appends. Both carry their
  // closing anchors where readers look (the last block, or 256 blocks before it).
  for (bool runOut : {false, true}) {
    SCOPED_TRACE(runOut ? "with run-out" : "volume alone");
    if (runOut) {
      VOLREC* v = nullptr;
      IsoFmtGetVolume(&v, nullptr);
      AppendRunOut(img, v->endBlock);
    }
    ToolResult u = RunTool({"udfinfo", img});
    EXPECT_EQ(u.status, 0) << u.out;
    EXPECT_EQ(u.out.find("Warning"), std::string::npos) << u.out;
    EXPECT_EQ(u.out.find("Error"), std::string::npos) << u.out;
    EXPECT_NE(u.out.find("udfrev=1.02"), std::string::npos) << u.out;
    EXPECT_NE(u.out.find("numfiles=7"), std::string::npos) << u.out;
    EXPECT_NE(u.out.find("label=Tessaro Test"), std::string::npos) << u.out;
  }

  const std::string out = testsupport::MakeTempDir("x7");
  ToolResult x = RunTool({"7z", "x", "-tudf", "-o" + out + "/t", img});
  ASSERT_EQ(x.status, 0) << x.out;
  EXPECT_EQ(RunTool({"diff", "-r", src, out + "/t"}).status, 0) << "UDF tree differs";

  // The ISO 9660 side is still complete and clean.
  if (tools.Have("isovfy")) {
    EXPECT_NE(RunTool({"isovfy", img}).out.find("No errors found"), std::string::npos);
  }
  if (tools.HavePython("pycdlib")) {
    const char* script = R"(
import sys, pycdlib
p = pycdlib.PyCdlib(); p.open(sys.argv[1])
assert p.has_udf()
names = sorted(f for _, _, fs in p.walk(udf_path='/') for f in fs)
print(names)
u = p.get_record(udf_path='/sub/big.bin'); i = p.get_record(iso_path='/SUB/BIG.BIN;1')
assert u.get_data_length() == 1 << 20
)";
    ToolResult py = RunTool({kPython, "-c", script, img});
    EXPECT_EQ(py.status, 0) << py.out;
  }
}

TEST_F(LumvolToolsReadback, UdfBridgeWithoutJolietTakesTheIsoNames) {
  TESSARO_REQUIRE_TOOL("udfinfo");
  TESSARO_REQUIRE_TOOL("7z");
  const std::string dir = testsupport::MakeTempDir("uj");
  WritePatternFile(dir + "/f", 3000, 9);
  FolderHarness h;
  h.Reset(false, true);
  HarnessNode* d = h.AddDir(nullptr, "DOCS", u"");
  // Code page 850 byte 0x8E is the letter A with diaeresis.
  h.AddFile(d, "\x8E" "BC.TXT", u"", dir + "/f", 3000);
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string img = Image("udfiso.iso");
  ASSERT_EQ(h.Write(img), 0);
  ToolResult u = RunTool({"udfinfo", img});
  EXPECT_EQ(u.status, 0) << u.out;
  EXPECT_EQ(u.out.find("Warning"), std::string::npos) << u.out;
  const std::string out = testsupport::MakeTempDir("x7");
  ASSERT_EQ(RunTool({"7z", "x", "-tudf", "-o" + out + "/t", img}).status, 0);
  EXPECT_TRUE(ReadAll(out + "/t/DOCS/\xC3\x84" "BC.TXT") == ReadAll(dir + "/f"));
}

TEST_F(LumvolToolsReadback, ElToritoCatalogues) {
  TESSARO_REQUIRE_TOOL("xorriso");
  testsupport::ToolChecks tools;
  const std::string src = MakeTree();
  const std::string dir = testsupport::MakeTempDir("boot");
  WritePatternFile(dir + "/floppy.img", 1474560, 11);
  WritePatternFile(dir + "/noemu.img", 4000, 12);
  struct Case {
    const char* image;
    uint8_t emulation;
    uint16_t sectors;
    uint8_t platformIndex;
    const char* emulText;   // xorriso
    const char* platformText;  // dumpet
    bool udf;
  } cases[] = {
      {"floppy.img", 2, 1, 0, "fd1.4", "PlatformId: 0x00", false},
      {"noemu.img", 0, 8, 0, "none", "PlatformId: 0x00", true},
      {"noemu.img", 0, 8, 1, "none", "PlatformId: 0x02", false},  // Macintosh list item: standard id 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " platform " + std::to_string(c.platformIndex));
    FolderHarness h;
    h.Reset(true, c.udf);
    ASSERT_TRUE(h.AddFolder(src));
    ASSERT_TRUE(h.SetBootImage(dir + "/" + c.image, c.emulation, c.sectors, c.platformIndex));
    ASSERT_EQ(IsoFmtLayout(), 0);
    const std::string img = Image("boot.iso");
    ASSERT_EQ(h.Write(img), 0);
    EXPECT_FALSE(h.stats.outOfOrder);
    ToolResult r = RunTool({"xorriso", "-abort_on", "WARNING", "-indev", img, "-report_el_torito", "plain", "-find",
                            "/", "-exec", "report_lba"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.emulText), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("'/BOOTIMG.BIN'"), std::string::npos) << r.out;
    VOLREC* v = nullptr;
    IsoFmtGetVolume(&v, nullptr);
    ASSERT_NE(v->bootNode, nullptr);
    // The image is on the disc as it was given.
    std::string blocks = ReadBlocks(img, v->bootNode->start, uint32_t((FteLength(v->bootNode) + 2047) / 2048));
    EXPECT_TRUE(blocks.substr(0, size_t(FteLength(v->bootNode))) == ReadAll(dir + "/" + c.image));
    if (c.udf && tools.Have("7z")) {
      const std::string out = testsupport::MakeTempDir("x7");
      ASSERT_EQ(RunTool({"7z", "x", "-tudf", "-o" + out, img}).status, 0);
      EXPECT_TRUE(ReadAll(out + "/BOOTIMG.BIN") == ReadAll(dir + "/" + c.image));
    }
    if (tools.Have("dumpet")) {
      ToolResult de = RunTool({"dumpet", "-i", img});
      EXPECT_NE(de.out.find(c.platformText), std::string::npos) << de.out;
      EXPECT_NE(de.out.find("ID: \"MOLVANTIX\""), std::string::npos) << de.out;
      EXPECT_NE(de.out.find("Load Sectors: " + std::to_string(c.sectors)), std::string::npos) << de.out;
      EXPECT_NE(de.out.find("Load LBA: " + std::to_string(v->bootNode->start)), std::string::npos) << de.out;
    }
    if (tools.Have("isovfy")) {
      EXPECT_NE(RunTool({"isovfy", img}).out.find("No errors found"), std::string::npos);
    }
  }
  // Removing the boot image removes the boot record and the catalogue.
  FolderHarness h;
  h.Reset(false, false);
  ASSERT_TRUE(h.SetBootImage(dir + "/noemu.img", 0, 8, 0));
  VOLREC* v = nullptr;
  IsoFmtGetVolume(&v, nullptr);
  IsoFmtRemoveBootImage(v->bootNode);
  EXPECT_EQ(v->bootNode, nullptr);
  const std::string img = Image("noboot.iso");
  ASSERT_EQ(h.Write(img), 0);
  EXPECT_EQ(ReadBlocks(img, 17, 1)[0], char(255));  // the terminator follows the primary descriptor
}

TEST_F(LumvolToolsReadback, VolumeTextsDatesAndHiddenFiles) {
  TESSARO_REQUIRE_PYTHON_MODULE("pycdlib");
  const std::string dir = testsupport::MakeTempDir("vt");
  WritePatternFile(dir + "/h", 10, 1);
  FolderHarness h;
  h.Reset(true, false);
  VOLREC* v = nullptr;
  IsoFmtGetVolume(&v, nullptr);
  std::strcpy(v->systemId, "LINUX");
  std::strcpy(v->publisherId, "VARNU PUBLISHER");
  std::strcpy(v->copyrightFile, "COPYING.TXT");
  const std::u16string pub = u"Varnu Publisher \u00e9";
  std::copy(pub.begin(), pub.end(), v->jPublisherId);
  const BYTE created[8] = {102, 6, 30, 14, 5, 9, 50, 4};
  std::memcpy(v->creationDate, created, 8);
  std::memset(v->expirationDate, 0, 8);  // not specified
  HarnessNode* hidden = h.AddFile(nullptr, "HIDDEN.TXT", u"hidden.txt", dir + "/h", 10);
  hidden->iso.flags |= FTE_HIDDEN;
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string img = Image("texts.iso");
  ASSERT_EQ(h.Write(img), 0);
  const char* script = R"(
import sys, pycdlib
p = pycdlib.PyCdlib(); p.open(sys.argv[1])
pvd = p.pvd; j = p.joliet_vd
print('SYS', pvd.system_identifier.decode().strip())
print('PUB', pvd.publisher_identifier.text.decode().strip())
print('JPUB', j.publisher_identifier.text.decode('utf-16-be').strip())
print('COPY', pvd.copyright_file_identifier.decode().strip())
c = pvd.volume_creation_date
print('CREATED', c.year, c.month, c.dayofmonth, c.hour, c.minute, c.second, c.hundredthsofsecond, c.gmtoffset)
print('EXPIRES', pvd.volume_expiration_date.year)
print('HIDDEN', p.get_record(iso_path='/HIDDEN.TXT;1').file_flags & 1, p.get_record(joliet_path='/hidden.txt;1').file_flags & 1)
)";
  ToolResult py = RunTool({kPython, "-c", script, img});
  ASSERT_EQ(py.status, 0) << py.out;
  for (const char* want : {"SYS LINUX", "PUB VARNU PUBLISHER", "JPUB Varnu Publisher \xC3\xA9", "COPY COPYING.TXT",
                           "CREATED 2002 6 30 14 5 9 50 4", "EXPIRES 0", "HIDDEN 1 0"})
    EXPECT_NE(py.out.find(want), std::string::npos) << want << "\n" << py.out;
}

TEST_F(LumvolToolsReadback, BootImageFileCarriesTheVolumeDate) {
  TESSARO_REQUIRE_TOOL("isoinfo");
  TESSARO_REQUIRE_TOOL("7z");
  const std::string dir = testsupport::MakeTempDir("bd");
  WritePatternFile(dir + "/noemu.img", 4000, 12);
  FolderHarness h;
  h.Reset(true, true);
  ASSERT_TRUE(h.SetBootImage(dir + "/noemu.img", 0, 8, 0));
  VOLREC* v = nullptr;
  IsoFmtGetVolume(&v, nullptr);
  const BYTE created[8] = {102, 6, 30, 14, 5, 9, 0, 0};
  std::memcpy(v->creationDate, created, 8);
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string img = Image("bootdate.iso");
  ASSERT_EQ(h.Write(img), 0);
  for (bool joliet : {false, true}) {
    ToolResult l = RunTool(joliet ? std::vector<std::string>{"isoinfo", "-J", "-l", "-i", img}
                                  : std::vector<std::string>{"isoinfo", "-l", "-i", img});
    const size_t at = l.out.find(joliet ? "]  BOOTIMG.BIN" : "]  BOOTIMG.BIN;1");
    ASSERT_NE(at, std::string::npos) << l.out;
    const size_t line = l.out.rfind('\n', at) + 1;
    EXPECT_NE(l.out.substr(line, at - line).find("Jun 30 2002"), std::string::npos) << l.out.substr(line, at - line + 16);
  }
  ToolResult u = RunTool({"7z", "l", "-tudf", img});
  EXPECT_NE(u.out.find("2002-06-30 14:05:09"), std::string::npos) << u.out;
}

TEST_F(LumvolToolsReadback, JolietNamesAreUcs2) {
  TESSARO_REQUIRE_TOOL("iso-info");
  TESSARO_REQUIRE_TOOL("7z");
  const testsupport::ScopedEnv locale("LC_ALL", "C.UTF-8");
  const std::string src = testsupport::MakeTempDir("ucs");
  std::filesystem::create_directories(src + "/mix");
  WritePatternFile(src + "/mix/x\xF0\x9F\x98\x80y.txt", 100, 1);  // outside the BMP
  WritePatternFile(src + "/mix/plain.txt", 200, 2);
  FolderHarness h;
  h.Reset(true, true);
  ASSERT_TRUE(h.AddFolder(src));
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string img = Image("ucs.iso");
  ASSERT_EQ(h.Write(img), 0);
  // libcdio reads the Joliet folder whole: a surrogate pair in it would spoil the folder.
  ToolResult l = RunTool({"iso-info", "-i", img, "-f"});
  EXPECT_EQ(l.status, 0) << l.out;
  EXPECT_NE(l.out.find("/mix/x_y.txt"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("/mix/plain.txt"), std::string::npos) << l.out;
  ToolResult j = RunTool({"isoinfo", "-J", "-l", "-i", img});
  EXPECT_NE(j.out.find("x_y.txt;1"), std::string::npos) << j.out;
  // The UDF tree takes the same name.
  ToolResult u = RunTool({"7z", "l", "-tudf", img});
  EXPECT_NE(u.out.find("mix/x_y.txt"), std::string::npos) << u.out;
}
