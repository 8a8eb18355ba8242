/*
 * Builds tree entries from sources other than a plain disk file and checks what ends up in their
 * ISO and Joliet nodes. The sources are directory records of an earlier session, an HFS catalog
 * entry, records handed in by a plug-in, and an image made by xorriso. Hand-made records come from
 * DirRecord, which lays out the bytes the entry constructors then parse. An entry can start with
 * one tree and get the other from a later update call, so the flags that tell which trees are
 * present and linked are checked along the way.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HfsCatalog.h"
#include "TreeFixture.h"

namespace {

// An ISO 9660 directory record: extent, length, date, flags, name (bytes), system-use bytes.
std::vector<BYTE> DirRecord(DWORD extent, DWORD length, BYTE flags, const std::vector<BYTE>& name,
                            const std::vector<BYTE>& systemUse) {
  // The fixed part of a record is 33 bytes; the name starts right after it.
  std::vector<BYTE> r(33);
  r.reserve(34 + name.size() + systemUse.size());
  // Both numbers are stored twice, little-endian and then big-endian. Extent 1234 is 0x04D2, so
  // byte 2 is 0xD2 and byte 3 is 0x04, mirrored by byte 9 as 0xD2 and byte 8 as 0x04.
  for (int i = 0; i < 4; ++i) {
    r[2 + i] = BYTE(extent >> (8 * i));
    r[9 - i] = BYTE(extent >> (8 * i));
    r[10 + i] = BYTE(length >> (8 * i));
    r[17 - i] = BYTE(length >> (8 * i));
  }
  // Years count from 1900 and the last byte is the GMT offset in quarter hours, so this is 30 June
  // 2002, 13:45:09, two hours ahead of GMT.
  const BYTE date[7] = {102, 6, 30, 13, 45, 9, 8};
  std::memcpy(&r[18], date, 7);
  r[25] = flags;
  r[32] = BYTE(name.size());
  r.insert(r.end(), name.begin(), name.end());
  // An even name length would leave the system-use bytes at an odd offset: 33 + 10 = 43, so one
  // zero byte moves them to 44.
  if (name.size() % 2 == 0) r.push_back(0);
  r.insert(r.end(), systemUse.begin(), systemUse.end());
  // The length byte counts the whole record, so it can be set only once everything is appended.
  // Being one byte, it limits a record to 255 bytes.
  r[0] = BYTE(r.size());
  return r;
}
std::vector<BYTE> NameBytes(const char* s) { return std::vector<BYTE>(s, s + std::strlen(s)); }
std::vector<BYTE> Ucs2Be(const char* s) {
  std::vector<BYTE> out;
  // The high byte is a fixed zero, so this serves plain ASCII names.
  for (; *s; ++s) out.insert(out.end(), {0, BYTE(*s)});
  return out;
}

using SourcesTest = TreeTest;

TEST_F(SourcesTest, PreviousSessionFileFromIsoRecordKeepsSystemUseTwice) {
  const std::vector<BYTE> su = {'R', 'R', 5, 1, 0x81};
  auto rec = DirRecord(1234, 5000, 0x01, NameBytes("FILE.TXT;1"), su);  // name length 10: a padding byte
  auto* f = new CFsFileEntry(rec.data(), rec.size(), root, FALSE, FSR_ISO);
  root->AddFile(f, FALSE);
  // The version suffix ";1" is split off and isn't part of the name.
  EXPECT_EQ(f->GetIsoName(), "FILE.TXT");
  EXPECT_TRUE(f->TestFlags(FSE_PREVSESSION));
  EXPECT_TRUE(f->TestFlags(FSE_NOJOLIET));
  EXPECT_FALSE(f->TestFlags(FSE_NOISO));
  EXPECT_TRUE(f->TestFlags(FSE_ISOLINKED));
  const FileTreeEntry* iso = f->GetIsoNode();
  // The hidden bit comes from the record's flag byte, 0x01; the fixed bit goes with data that
  // already has its place on the disc.
  EXPECT_EQ(iso->flags & (FTE_FIXED | FTE_HIDDEN), DWORD(FTE_FIXED | FTE_HIDDEN));
  EXPECT_EQ(iso->start, 1234u);
  EXPECT_EQ(FteLength(iso), 5000u);
  EXPECT_EQ(iso->date[6], 8);
  EXPECT_EQ(f->GetSystemUse(FALSE), su);
  EXPECT_EQ(f->GetSystemUse(TRUE), su);
  // Equal bytes at different addresses: each node has its own copy, so the Joliet bytes can be
  // replaced below without touching the ISO ones.
  EXPECT_NE(iso->systemUse, f->GetJolietNode()->systemUse);
  EXPECT_EQ(iso->systemUseLength & 0xFF, su.size());
  // The first 34 bytes of the record are kept as they were: the fixed part and the first byte of
  // the name.
  EXPECT_EQ(std::memcmp(f->GetPrevSessionInfo(), rec.data(), 34), 0);

  // The Joliet record of the same file.
  auto jrec = DirRecord(1234, 5000, 0, Ucs2Be("File.txt;1"), {'J'});
  ASSERT_TRUE(f->UpdateFromJolietRecord(jrec.data(), jrec.size()));
  EXPECT_EQ(f->GetJolietName(), "File.txt");
  EXPECT_EQ(f->GetJolietVersion(), 1);
  const FileTreeEntry* joliet = f->GetJolietNode();
  EXPECT_EQ(joliet->start, 1234u);
  EXPECT_EQ(FteLength(joliet), 5000u);
  EXPECT_EQ(joliet->flags & (FTE_TWIN | FTE_JOLIET | FTE_FIXED), DWORD(FTE_TWIN | FTE_JOLIET | FTE_FIXED));
  // Both records point at the same extent, so the Joliet node becomes the twin of the ISO node.
  EXPECT_EQ(joliet->twin, iso);
  EXPECT_TRUE(f->TestFlags(FSE_JOLIETLINKED));
  EXPECT_FALSE(f->TestFlags(FSE_NOJOLIET));
  EXPECT_EQ(f->GetSystemUse(TRUE), std::vector<BYTE>{'J'});

  // A copy keeps its own system-use bytes.
  CFsDirEntry* d = Dir(root, "COPY");
  CFsEntry* copy = f->Clone(d);
  ASSERT_NE(copy, nullptr);
  // Deleting the source first means the check below would read freed memory if the copy shared its
  // bytes.
  delete f;
  EXPECT_EQ(std::vector<BYTE>(copy->GetIsoNode()->systemUse, copy->GetIsoNode()->systemUse + su.size()), su);
}

TEST_F(SourcesTest, MalformedRecordsAreBounded) {
  auto rec = DirRecord(1, 1, 0, NameBytes("A.TXT"), {1, 2, 3});
  // 33 fixed bytes, a name of 5 without padding and 3 system-use bytes make 41. One byte fewer at
  // hand, or fewer than the fixed part, gives 0.
  EXPECT_EQ(FsDirRecordLength(rec.data(), rec.size()), rec.size());
  EXPECT_EQ(FsDirRecordLength(rec.data(), rec.size() - 1), 0u);
  EXPECT_EQ(FsDirRecordLength(rec.data(), 20), 0u);
  // Record length beyond the bytes at hand; name beyond the record.
  auto* cut = new CFsFileEntry(rec.data(), rec.size() - 1, root, TRUE, FSR_ISO | FSR_JOLIET);
  EXPECT_TRUE(cut->TestFlags(FSE_NOISO | FSE_NOJOLIET));
  EXPECT_FALSE(cut->TestFlags(FSE_ISOLINKED | FSE_JOLIETLINKED));
  delete cut;
  auto bad = rec;
  // A name of 200 bytes can't fit in a record of 41, so the entry gets no ISO name.
  bad[32] = 200;
  auto* longName = new CFsFileEntry(bad.data(), bad.size(), root, TRUE, FSR_ISO);
  EXPECT_TRUE(longName->TestFlags(FSE_NOISO));
  delete longName;
  // Odd name length: no padding byte; the system use starts right after the name.
  auto ok = DirRecord(1, 1, 0, NameBytes("A.TXT;1"), {7, 8});
  CFsFileEntry good(ok.data(), ok.size(), nullptr, FALSE, FSR_ISO);
  EXPECT_EQ(good.GetSystemUse(FALSE), (std::vector<BYTE>{7, 8}));
  EXPECT_FALSE(good.UpdateFromJolietRecord(ok.data(), 20));
}

TEST_F(SourcesTest, JolietRecordFolder) {
  auto rec = DirRecord(40, 2048, 0, Ucs2Be("Mixed Case"), {});
  auto* d = new CFsDirEntry(rec.data(), rec.size(), root, TRUE, FSR_ISO | FSR_JOLIET | FSR_UTF16);
  // The folder constructor puts the new folder under its parent itself; there is no separate add
  // call as there is for files.
  EXPECT_EQ(root->GetFirstSubdir(), d);
  EXPECT_EQ(d->GetJolietName(), "Mixed Case");
  EXPECT_EQ(d->GetIsoName(), "Mixed Case");
  // The record's own flag byte is 0 here, so the directory flag comes from the entry being a
  // folder.
  EXPECT_TRUE(d->GetIsoNode()->flags & FTE_DIRECTORY);
  EXPECT_TRUE(d->TestFlags(FSE_ISOLINKED) && d->TestFlags(FSE_JOLIETLINKED));
}

TEST_F(SourcesTest, HfsFileTakesBothNamesFromTheMacName) {
  HfsCatalogInfo info;
  // A Mac name starts with its length: 8 characters follow, and the accented one takes a single
  // byte.
  const BYTE name[] = {8, 'C', 'a', 'f', 0x8E, '.', 't', 'x', 't'};  // 0x8E: e acute
  std::memcpy(info.name, name, sizeof name);
  // More than 32 bits can hold, so a length cut on its way to the node would show.
  info.dataForkLength = 6000000000ULL;
  info.modDate = 3107347200u;  // 2002-06-19 00:00:00
  auto* f = new CFsFileEntry(info, root, FSL_ISO | FSL_JOLIET);
  root->AddFile(f, FALSE);
  EXPECT_EQ(f->GetJolietName(), "Caf\xC3\xA9.txt");
  EXPECT_EQ(f->GetIsoName(), "Caf\xC3\xA9.txt");
  EXPECT_EQ(BYTE(f->GetIsoNameOem()[3]), 0x82);  // e acute in code page 850
  EXPECT_TRUE(f->TestFlags(FSE_HFSFILE));
  EXPECT_EQ(f->GetIsoNode()->start, 0u);
  EXPECT_EQ(FteLength(f->GetIsoNode()), 6000000000ULL);
  EXPECT_TRUE(f->GetIsoNode()->flags & FTE_FIXED);
  EXPECT_TRUE(f->GetJolietNode()->flags & FTE_TWIN);
  const BYTE* date = f->GetIsoNode()->date;
  EXPECT_EQ(date[0], 102);
  EXPECT_EQ(date[1], 6);
  EXPECT_EQ(date[2], 19);
  // The offset is that of the machine running the test, so it is computed instead of written as a
  // number.
  EXPECT_EQ(date[6], BYTE(LocalGmtQuarterHours()));
  ASSERT_NE(f->GetHfsInfo(), nullptr);
  const BYTE high[] = {1, 0xFF};
  EXPECT_EQ(MacRomanToAnsi(high, 2), "\xCB\x87");  // caron
  // The length byte claims 200 characters but only two bytes follow; the conversion stops at the
  // end of the buffer.
  const BYTE overlong[] = {200, 'A', 'B'};
  EXPECT_EQ(MacRomanToAnsi(overlong, 3), "AB");
}

TEST_F(SourcesTest, PluginRecordsOneTreeThenTheOther) {
  const char isoName[] = "PLUGIN.DAT";
  FileTreeEntry rec{};
  rec.name = isoName;
  rec.flags = FTE_FIXED;
  rec.start = 99;
  FteSetLength(&rec, 10);
  auto* f = new CFsFileEntry(&rec, root);
  root->AddFile(f, FALSE);
  // The constructor also writes to the caller's record, setting its owner to the new entry.
  EXPECT_EQ(rec.owner, f);
  EXPECT_TRUE(f->TestFlags(FSE_NOJOLIET | FSE_EXTERNAL | FSE_FROMRECORD));
  EXPECT_TRUE(f->TestFlags(FSE_ISOLINKED));
  EXPECT_FALSE(f->TestFlags(FSE_JOLIETLINKED));
  EXPECT_EQ(f->GetIsoName(), "PLUGIN.DAT");
  // The name is copied, so the node doesn't depend on the caller's string.
  EXPECT_NE(f->GetIsoNode()->name, static_cast<const void*>(isoName));
  EXPECT_EQ(f->GetIsoNode()->start, 99u);
  EXPECT_EQ(f->GetIsoNode()->owner, f);

  const char16_t jolietName[] = u"Plugin.dat";
  FileTreeEntry jrec{};
  jrec.name = jolietName;
  jrec.flags = FTE_JOLIET | FTE_TWIN;
  // The plug-in's Joliet record refers to the ISO node of the entry it is about to update.
  jrec.twin = f->GetIsoNode();
  ASSERT_TRUE(f->UpdateJolietFromRecord(&jrec));
  EXPECT_EQ(f->GetJolietName(), "Plugin.dat");
  EXPECT_FALSE(f->TestFlags(FSE_NOJOLIET));
  EXPECT_TRUE(f->TestFlags(FSE_JOLIETLINKED));
  EXPECT_EQ(f->GetJolietNode()->twin, f->GetIsoNode());
}

// However a Joliet name comes (typed, from a plug-in's record), it is cut to 64 units, never inside a
// character; a name read from a disc keeps its length.
TEST_F(SourcesTest, JolietNamesAreCutToSixtyFourUnitsOnEveryRoad) {
  const std::u16string longName(70, u'n');
  FileTreeEntry rec{};
  rec.name = longName.c_str();
  rec.flags = FTE_JOLIET;
  auto* plugin = new CFsFileEntry(&rec, root);
  root->AddFile(plugin, FALSE);
  EXPECT_EQ(std::u16string(plugin->GetJolietNameW()), longName.substr(0, 64));
  // The limit counts UTF-16 units, not UTF-8 bytes: 62 + 3 = 65 units are one too many, so the
  // last accented letter goes, though each takes two bytes here.
  plugin->SetName((std::string(62, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9").c_str(), TRUE);  // 62 + 3 characters
  EXPECT_EQ(plugin->GetJolietName(), std::string(62, 'x') + "\xC3\xA9\xC3\xA9");
  EXPECT_TRUE(plugin->UpdateJolietFromRecord(&rec));
  EXPECT_EQ(std::char_traits<char16_t>::length(plugin->GetJolietNameW()), 64u);
}

}  // namespace

#include <unistd.h>

#include "OutsideTools.h"
#include "TestEnv.h"
#include "proc.h"

namespace {

DWORD Le32At(const std::string& s, size_t at) {
  // Each char goes through BYTE first, since a signed char of 0x80 or more would otherwise spread
  // its sign into the higher bytes. The caller makes sure that four bytes are there.
  return DWORD(BYTE(s[at])) | DWORD(BYTE(s[at + 1])) << 8 | DWORD(BYTE(s[at + 2])) << 16 |
         DWORD(BYTE(s[at + 3])) << 24;
}

// Files of the root folder of a Rock Ridge image made by xorriso, read as a previous session: each keeps
// exactly the system-use area xorriso wrote, with the Rock Ridge name of the file in it.
TEST_F(SourcesTest, RockRidgeSystemUseOfARealImageIsKept) {
  TESSARO_REQUIRE_TOOL("xorriso");
  const std::string base = testsupport::MakeTempDir("rr");
  ASSERT_EQ(mkdir((base + "/in").c_str(), 0755), 0);
  const std::vector<std::string> names = {"Mixed Case name.txt", "b", "ccc.dat"};
  // Each file holds its own name twice, so its length can be checked later against the name found
  // in the image.
  for (const std::string& n : names) ASSERT_TRUE(testsupport::WriteFile(base + "/in/" + n, n + n));
  ASSERT_EQ(proc::RunProgram({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-o", base + "/rr.iso", base + "/in"}), 0);
  const std::string image = testsupport::ReadFile(base + "/rr.iso");
  ASSERT_GT(image.size(), 17u * 2048);
  // The primary volume descriptor is in sector 16, after the system area, and holds the root
  // folder's record at offset 156.
  const size_t rootRecord = 16 * 2048 + 156;
  const size_t dir = size_t(Le32At(image, rootRecord + 2)) * 2048;
  const size_t dirSize = Le32At(image, rootRecord + 10);
  ASSERT_LE(dir + dirSize, image.size());

  std::vector<std::string> rockRidgeNames;
  for (size_t at = dir; at < dir + dirSize;) {
    const BYTE length = BYTE(image[at]);
    if (length == 0) {  // the rest of the block is empty
      // Records don't cross a sector boundary, so the next one can only start at the following
      // sector: with the image offset 2500, that is 4096.
      at = (at / 2048 + 1) * 2048;
      continue;
    }
    const auto* record = reinterpret_cast<const BYTE*>(image.data() + at);
    at += length;
    if (record[32] == 1 && record[33] <= 1) continue;  // "." and ".."
    CFsFileEntry f(record, length, nullptr, FALSE, FSR_ISO);
    const std::vector<BYTE>& su = f.GetSystemUse(FALSE);
    const size_t nameLength = record[32];
    // The same padding rule as in DirRecord, worked out apart from the entry's parser so that the
    // two can be compared.
    const size_t from = 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
    EXPECT_EQ(su, std::vector<BYTE>(record + from, record + length));
    EXPECT_EQ(f.GetIsoNode()->start, Le32At(image, size_t(record - reinterpret_cast<const BYTE*>(image.data())) + 2));
    // Walk the SUSP entries: signature, length, version; the NM entry holds the name.
    for (size_t i = 0; i + 4 <= su.size() && su[i + 2] >= 4 && i + su[i + 2] <= su.size(); i += su[i + 2]) {
      // The name follows five bytes: signature, length, version and flags. For "Mixed Case
      // name.txt" the entry is 24 bytes long, 19 of them the name.
      if (su[i] == 'N' && su[i + 1] == 'M') rockRidgeNames.emplace_back(su.begin() + i + 5, su.begin() + i + su[i + 2]);
    }
    EXPECT_EQ(FteLength(f.GetIsoNode()), 2 * rockRidgeNames.back().size());
  }
  // The directory's order needn't be that of the list above, so both sides are sorted.
  std::sort(rockRidgeNames.begin(), rockRidgeNames.end());
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rockRidgeNames, expected);
}

}  // namespace
