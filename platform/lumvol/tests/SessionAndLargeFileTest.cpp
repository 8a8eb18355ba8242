// A second session after one made by another program, and files of 4 GiB and more.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "FolderHarness.h"
#include "OutsideTools.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "TestTools.h"

using namespace lumvol_test;
using lumvol_harness::FolderHarness;
using lumvol_harness::HarnessNode;

TEST(LumvolSession, SecondSessionReferencesTheFirstByFixedExtents) {
  TESSARO_REQUIRE_TOOL("xorriso");
  testsupport::ScopedEnv locale("LC_ALL", "C.UTF-8");
  const std::string dir = testsupport::MakeTempDir("ms");
  std::filesystem::create_directories(dir + "/s1/old");
  WritePatternFile(dir + "/s1/old/one.bin", 10000, 1);
  WritePatternFile(dir + "/s1/two.txt", 6, 2);
  const std::string img = dir + "/disc.iso";
  ASSERT_EQ(RunTool({"xorriso", "-as", "mkisofs", "-J", "-o", img, dir + "/s1"}).status, 0);
  ToolResult lba = RunTool({"xorriso", "-indev", img, "-find", "/", "-exec", "report_lba"});
  std::regex line(R"(File data lba:\s+0 ,\s+(\d+) ,\s+\d+ ,\s+(\d+) , '([^']+)')");
  std::map<std::string, std::pair<uint32_t, uint64_t>> old;
  for (std::sregex_iterator it(lba.out.begin(), lba.out.end(), line), end; it != end; ++it)
    old[(*it)[3]] = {uint32_t(std::stoul((*it)[1])), std::stoull((*it)[2])};
  ASSERT_EQ(old.size(), 2u) << lba.out;

  struct stat st {};
  stat(img.c_str(), &st);
  const uint32_t s = uint32_t((st.st_size / 2048 + 15) / 16 * 16 + 16);
  FolderHarness h;
  h.Reset(true, false, s);
  HarnessNode* oldDir = h.AddDir(nullptr, "OLD", u"old");
  h.AddFixed(oldDir, "ONE.BIN;1", u"one.bin", old["/old/one.bin"].first, old["/old/one.bin"].second);
  h.AddFixed(nullptr, "TWO.TXT;1", u"two.txt", old["/two.txt"].first, old["/two.txt"].second);
  WritePatternFile(dir + "/new.dat", 70000, 3);
  h.AddFile(oldDir, "NEW.DAT", u"new.dat", dir + "/new.dat", 70000);
  ASSERT_EQ(IsoFmtLayout(), 0);
  ASSERT_EQ(h.Write(img, 0, true), 0);
  EXPECT_FALSE(h.stats.outOfOrder);
  VOLREC* v = nullptr;
  IsoFmtGetVolume(&v, nullptr);
  EXPECT_GE(v->isoRoot->start, s + 16);
  // The new session's descriptors are at session start + 16 and give the whole volume's size.
  std::string pvd = ReadBlocks(img, s + 16, 1);
  ASSERT_EQ(pvd.substr(1, 5), "CD001");
  EXPECT_EQ(uint8_t(pvd[80]) | uint8_t(pvd[81]) << 8 | uint8_t(pvd[82]) << 16, int(v->endBlock));

  const std::string out = dir + "/x";
  ToolResult x = RunTool({"osirrox", "-abort_on", "WARNING", "-load", "sbsector", std::to_string(s), "-indev", img,
                          "-extract", "/", out});
  ASSERT_EQ(x.status, 0) << x.out;
  EXPECT_TRUE(ReadAll(out + "/old/one.bin") == ReadAll(dir + "/s1/old/one.bin"));
  EXPECT_TRUE(ReadAll(out + "/two.txt") == ReadAll(dir + "/s1/two.txt"));
  EXPECT_TRUE(ReadAll(out + "/old/new.dat") == ReadAll(dir + "/new.dat"));
}

TEST(LumvolSession, AppendedUdfSessionMapsTheFirstWithoutCoveringItsDescriptors) {
  TESSARO_REQUIRE_TOOL("xorriso");
  TESSARO_REQUIRE_TOOL("udfinfo");
  const testsupport::ScopedEnv locale("LC_ALL", "C.UTF-8");
  const std::string dir = testsupport::MakeTempDir("mu");
  std::filesystem::create_directories(dir + "/s1");
  WritePatternFile(dir + "/s1/one.bin", 10000, 1);
  const std::string img = dir + "/disc.iso";
  ASSERT_EQ(RunTool({"xorriso", "-as", "mkisofs", "-J", "-o", img, dir + "/s1/one.bin"}).status, 0);
  ToolResult lba = RunTool({"xorriso", "-indev", img, "-find", "/one.bin", "-exec", "report_lba"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(lba.out, m, std::regex(R"(File data lba:\s+0 ,\s+(\d+) ,)"))) << lba.out;
  const uint32_t oneStart = uint32_t(std::stoul(m[1]));

  struct stat st {};
  stat(img.c_str(), &st);
  const uint32_t s = uint32_t((st.st_size / 2048 + 15) / 16 * 16 + 16);
  FolderHarness h;
  h.Reset(true, true, s);
  h.AddFixed(nullptr, "ONE.BIN;1", u"one.bin", oneStart, 10000);
  WritePatternFile(dir + "/new.dat", 70000, 3);
  h.AddFile(nullptr, "NEW.DAT", u"new.dat", dir + "/new.dat", 70000);
  ASSERT_EQ(IsoFmtLayout(), 0);
  ASSERT_EQ(h.Write(img, 0, true), 0);
  VOLREC* v = nullptr;
  IsoFmtGetVolume(&v, nullptr);
  AppendRunOut(img, v->endBlock - s);

  ToolResult u = RunTool({"udfinfo", "--startblock=" + std::to_string(s), img});
  EXPECT_EQ(u.status, 0) << u.out;
  EXPECT_EQ(u.out.find("Warning"), std::string::npos) << u.out;
  EXPECT_EQ(u.out.find("Error"), std::string::npos) << u.out;
  EXPECT_NE(u.out.find("numfiles=2"), std::string::npos) << u.out;
  // The first session's file has a partition of its own, below the new session's descriptors.
  EXPECT_NE(u.out.find("start=" + std::to_string(oneStart) + ", blocks=5, type=PSPACE"), std::string::npos) << u.out;
}

TEST(LumvolLargeFile, FourGibAndMoreAsMultiExtent) {
  const uint64_t size = (4ull << 30) + 3000;
  const std::string dir = testsupport::MakeTempDir("big");
  const std::string src = dir + "/huge.bin";
  int fd = open(src.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(size)), 0);  // sparse
  close(fd);
  testsupport::ToolChecks tools;
  for (bool udf : {false, true}) {
    SCOPED_TRACE(udf ? "with UDF" : "without UDF");
    FolderHarness h;
    h.Reset(true, udf);
    HarnessNode* small = h.AddFile(nullptr, "SMALL.TXT", u"small.txt", src, 10);
    HarnessNode* huge = h.AddFile(nullptr, "HUGE.BIN", u"huge.bin", src, size);
    HarnessNode* after = h.AddFile(nullptr, "Z.TXT", u"z.txt", src, 10);
    ASSERT_EQ(IsoFmtLayout(), 0);
    EXPECT_EQ(after->iso.start, huge->iso.start + uint32_t((size + 2047) / 2048));
    EXPECT_LT(small->iso.start, huge->iso.start);
    const std::string img = dir + "/big.iso";
    ASSERT_EQ(h.Write(img, 0, false, true), 0);  // file data left as holes
    EXPECT_FALSE(h.stats.outOfOrder);
    EXPECT_EQ(h.stats.writeIndexEntries, 4);  // the large file in two pieces below 4 GiB
    if (tools.Have("isoinfo")) {
      ToolResult l = RunTool({"isoinfo", "-l", "-i", img});
      EXPECT_NE(l.out.find("4294965248"), std::string::npos) << l.out;  // first extent: 0xFFFFF800 bytes
      EXPECT_NE(l.out.find("5048 "), std::string::npos) << l.out;       // the rest
    }
    if (tools.Have("xorriso")) {
      ToolResult r = RunTool({"xorriso", "-indev", img, "-find", "/", "-exec", "report_lba"});
      EXPECT_NE(r.out.find(std::to_string(size) + " , '/huge.bin'"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("File data lba:  1 ,"), std::string::npos) << r.out;  // second extent
    }
    if (udf && tools.Have("7z")) {
      ToolResult l = RunTool({"7z", "l", "-tudf", img});
      EXPECT_NE(l.out.find(std::to_string(size)), std::string::npos) << l.out;
    }
  }
}

// An earlier session's record whose Rock Ridge entries (given whole) do not fit goes on in the continuation
// area laid right after its directory, where readers that read a session front to back find it; the same
// entries in the Joliet tree, which has no such area, are written without their continuation entry.
TEST(LumvolSession, EarlierSessionsEntriesContinueRightAfterTheirDirectory) {
  const std::string name(200, 'n');
  const std::string px = std::string("PX\x24\x01", 4) + std::string(32, '\0');
  const std::string nm = std::string("NM") + char(5 + name.size()) + std::string("\x01\x00", 2) + name;
  const std::string ce = std::string("CE\x1c\x01", 4) + std::string(24, '\x05');  // into the disc's own area
  const std::string whole = px + nm, joliet = px + ce;
  FolderHarness h;
  h.Reset(true, false);
  HarnessNode* docs = h.AddDir(nullptr, "DOCS", u"Docs");
  HarnessNode* old = h.AddFixed(docs, "LONG.TXT", u"long.txt", 0, 0);
  old->iso.systemUse = reinterpret_cast<const BYTE*>(whole.data());
  old->iso.systemUseLength = whole.size();
  old->joliet.systemUse = reinterpret_cast<const BYTE*>(joliet.data());
  old->joliet.systemUseLength = joliet.size();
  ASSERT_EQ(IsoFmtLayout(), 0);
  const std::string img = testsupport::MakeTempDir("ce") + "/ce.iso";
  ASSERT_EQ(h.Write(img), 0);
  const std::string disc = ReadAll(img);
  const auto le32 = [&disc](size_t at) {
    return uint32_t(uint8_t(disc[at]) | uint8_t(disc[at + 1]) << 8 | uint8_t(disc[at + 2]) << 16 |
                    uint32_t(uint8_t(disc[at + 3])) << 24);
  };
  // The record named ident in the first block of the directory at extent: its offset, or 0.
  const auto record = [&](uint32_t extent, const std::string& ident) -> size_t {
    for (size_t at = size_t(extent) * 2048; uint8_t(disc[at]) != 0; at += uint8_t(disc[at]))
      if (disc.compare(at + 33, uint8_t(disc[at + 32]), ident) == 0 && uint8_t(disc[at + 32]) == ident.size())
        return at;
    return 0;
  };
  const auto systemUse = [&](size_t at) {
    const size_t n = uint8_t(disc[at + 32]), from = at + 33 + n + (n & 1 ? 0 : 1);
    return disc.substr(from, at + uint8_t(disc[at]) - from);
  };
  const size_t docsRecord = record(le32(16 * 2048 + 158), "DOCS");
  ASSERT_NE(docsRecord, 0u);
  const uint32_t docsExtent = le32(docsRecord + 2);
  const size_t longRecord = record(docsExtent, "LONG.TXT;1");
  ASSERT_NE(longRecord, 0u);
  const std::string su = systemUse(longRecord);
  ASSERT_EQ(su.size(), px.size() + 28) << "PX, then a continuation entry";
  EXPECT_EQ(su.substr(0, px.size()), px);
  ASSERT_EQ(su.substr(px.size(), 2), "CE");
  const size_t ceAt = longRecord + 33 + 10 + 1 + px.size();  // the name LONG.TXT;1 has an even length
  EXPECT_EQ(le32(ceAt + 4), docsExtent + le32(docsRecord + 10) / 2048);  // right after the directory
  EXPECT_EQ(disc.substr(size_t(le32(ceAt + 4)) * 2048 + le32(ceAt + 12), le32(ceAt + 20)), nm);

  // Joliet: the descriptor after the primary one.
  ASSERT_EQ(uint8_t(disc[17 * 2048]), 2);
  std::string jDocs, jLong;
  for (char c : std::string("Docs")) jDocs += std::string(1, '\0') + c;
  for (char c : std::string("long.txt;1")) jLong += std::string(1, '\0') + c;
  const size_t jolietDocs = record(le32(17 * 2048 + 158), jDocs);
  ASSERT_NE(jolietDocs, 0u);
  const size_t jolietLong = record(le32(jolietDocs + 2), jLong);
  ASSERT_NE(jolietLong, 0u);
  EXPECT_EQ(systemUse(jolietLong), px);
}

// An earlier session's file whose entries need a continuation area keeps them whole, as the disc had them:
// the leading entries in the record, the rest in this session's area. The area of a regular file lies after
// its data, which readers that read a session front to back (libarchive) refuse: those are counted for the
// write's log, links and folders not.
TEST(LumvolSession, EarlierSessionsFilesKeepTheirEntriesWhole) {
  const auto entry = [](const char* sig, const std::string& body) {
    return std::string(sig, 2) + char(4 + body.size()) + char(1) + body;
  };
  const auto px = [&](uint32_t mode) {
    std::string body(40, '\0');
    for (int i = 0; i < 4; ++i) body[i] = body[7 - i] = char(mode >> (8 * i));
    return entry("PX", body);
  };
  const std::string tf = entry("TF", std::string("\x0e", 1) + std::string(7, 'm') + std::string(7, 'a') +
                                         std::string(7, 'c'));  // modification, access, attributes
  const std::string other = entry("XX", std::string(20, 'x'));
  const auto nm = [&](size_t n) { return entry("NM", std::string(1, '\0') + std::string(n, 'n')); };
  struct Case {
    const char* what;
    uint32_t mode;
    size_t name;
    std::string inRecord;  // the record's system use when it holds everything it keeps (else: continued)
  };
  const std::vector<Case> cases = {
      {"short: in the record", 0100644, 60, px(0100644) + tf + other + nm(60)},
      {"long: continued", 0100644, 150, ""},
      {"longer: continued", 0100644, 200, ""},
      {"a link: continued", 0120777, 150, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = px(c.mode) + tf + other + nm(c.name);
    FolderHarness h;
    h.Reset(true, false);
    HarnessNode* old = h.AddFixed(nullptr, "LONG.TX", u"long.tx", 0, 0);  // "LONG.TX;1": no pad byte
    old->iso.systemUse = reinterpret_cast<const BYTE*>(whole.data());
    old->iso.systemUseLength = whole.size();
    ASSERT_EQ(IsoFmtLayout(), 0);
    EXPECT_EQ(IsoFmtFixedFilesContinued(), c.inRecord.empty() && c.mode == 0100644 ? 1u : 0u);
    const std::string img = testsupport::MakeTempDir("rec") + "/rec.iso";
    ASSERT_EQ(h.Write(img), 0);
    const std::string disc = ReadAll(img);
    size_t root = size_t(uint8_t(disc[16 * 2048 + 158]) | uint8_t(disc[16 * 2048 + 159]) << 8) * 2048, at = root;
    while (uint8_t(disc[at]) && disc.compare(at + 33, 9, "LONG.TX;1") != 0) at += uint8_t(disc[at]);
    ASSERT_NE(uint8_t(disc[at]), 0);
    std::string su = disc.substr(at + 42, uint8_t(disc[at]) - 42);
    if (su.size() == c.inRecord.size() + 1 && su.back() == '\0') su.pop_back();  // the pad to an even length
    if (!c.inRecord.empty()) {
      EXPECT_EQ(su, c.inRecord);
    } else {
      // The mode and the times first, as the disc had them, then where the rest goes on.
      EXPECT_EQ(su.substr(0, px(c.mode).size() + tf.size()), px(c.mode) + tf);
      EXPECT_NE(su.find("CE\x1c\x01"), std::string::npos) << su.size();
    }
  }
}
