// The CD log ring: which slot a write takes, what its section holds, and that a reused slot starts empty.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "CdLog.h"
#include "ForeignFolder.h"
#include "IniFileIO.h"
#include "TestEnv.h"

namespace {

std::string Value(const std::string& file, const std::string& section, const std::string& key) {
  return ini::ReadIni(file).Find(section, key).value_or("<missing>");
}

ZEB_TRACKINFO Record(WORD mode, WORD dataMode, DWORD blocks) {
  ZEB_TRACKINFO t{};
  t.wSize = sizeof t;
  t.wTrackMode = mode;
  t.wDataMode = dataMode;
  t.dwLength = blocks;
  return t;
}

class CdLog : public ::testing::Test {
 protected:
  std::string file = testsupport::MakeTempDir("log") + "/tessaro/TESSARO.LOG";
};

}  // namespace

TEST(CdLogSlot, RingRules) {
  struct Case { int next, ring, slot, stored; } cases[] = {
      {0, 100, 0, 1},     {98, 100, 98, 99}, {99, 100, 99, 0}, {2, 3, 2, 0},
      {-5, 100, 0, 1},    // a negative next counts as 0
      {7, 0, 7, 8},       {7, -3, 7, 8},     // a ring of 0 or less holds 100
      {150, 100, 150, 51},  // a ring made smaller: the slot beyond it is used once
      {2147483647, 100, 2147483647, 48},
  };
  for (const Case& c : cases) {
    const CdLogSlot s = NextCdLogSlot(c.next, c.ring);
    EXPECT_EQ(s.slot, c.slot) << c.next << "/" << c.ring;
    EXPECT_EQ(s.next, c.stored) << c.next << "/" << c.ring;
  }
}

TEST_F(CdLog, RecordAndTracksAreWrittenInTheirFormats) {
  CdLogRecord r;
  r.discOptions = 0x10A3;
  r.sizeRequired = 0x1234;
  r.writePosition = -1;
  r.trackCount = 2;
  r.speed = 8;
  r.copies = 3;
  r.buildFlags = 0x53;
  r.tempFolder = "/tmp/work";
  r.imageFolder = "/home/u/Images";
  CCdLog log(file);
  ASSERT_TRUE(log.Open(r));  // the per-user folder is made on first use
  EXPECT_EQ(log.Section(), "CD Log 00");
  const std::pair<const char*, const char*> keys[] = {
      {"Flags", "10a3"}, {"SizeReq", "1234"}, {"WritePos", "ffffffff"}, {"Tracks", "2"}, {"Speed", "8"},
      {"Copies", "3"},   {"Param", "53"},     {"TempDir", "/tmp/work"}, {"ImageDir", "/home/u/Images"}};
  for (const auto& [key, value] : keys) EXPECT_EQ(Value(file, "CD Log 00", key), value) << key;
  EXPECT_EQ(Value(file, "CD Logging", "Next"), "1");

  ZEB_TRACKINFO table[2] = {Record(TM_CDDA, 7, 4500), Record(TM_CDROM, 0, 300)};
  table[1].bSubMode = 1;
  table[1].wIndexCount = 2;
  table[1].dwFlags = 0x4400;
  table[1].dwRequest = 0x41;
  table[1].dwPregap = 150;
  log.WriteTracks(table, 2);
  CCdLog(file, log.Section()).WriteRecorder("VENDOR", "PRODUCT", "1.0");
  log.WriteBuilt(2);
  log.WriteCopied(1);
  EXPECT_EQ(Value(file, "CD Log 00 Track 01", "Blocks"), "1194");
  EXPECT_EQ(Value(file, "CD Log 00 Track 01", "DataMode"), "7");
  const std::pair<const char*, const char*> track2[] = {
      {"TrackMode", "1"}, {"DataMode", "0"},   {"SubMode", "1"},   {"Indices", "2"},
      {"Flags", "4400"},  {"ReqFlags", "41"},  {"Blocks", "12c"},  {"Pregap", "96"}};
  for (const auto& [key, value] : track2) EXPECT_EQ(Value(file, "CD Log 00 Track 02", key), value) << key;
  EXPECT_EQ(Value(file, "CD Log 00", "Recorder"), "VENDOR, PRODUCT, 1.0");
  EXPECT_EQ(Value(file, "CD Log 00", "Built"), "2");
  EXPECT_EQ(Value(file, "CD Log 00", "Copied"), "1");
}

TEST_F(CdLog, RingOfThreeReusesItsSlotsEmptied) {
  ::mkdir(file.substr(0, file.rfind('/')).c_str(), 0700);
  ASSERT_TRUE(ini::UpdateIni(file, true, [](ini::IniDocument& d) { return d.Set("CD Logging", "Max", "3"); }));
  std::vector<std::string> used;
  ZEB_TRACKINFO table[3] = {Record(TM_CDDA, 7, 1), Record(TM_CDDA, 7, 2), Record(TM_CDDA, 7, 3)};
  for (int write = 0; write < 4; ++write) {
    CCdLog log(file);
    CdLogRecord r;
    r.trackCount = write == 0 ? 3 : 1;
    ASSERT_TRUE(log.Open(r));
    used.push_back(log.Section());
    log.WriteTracks(table, r.trackCount);
    if (write == 0) log.WriteCopied(3);
  }
  EXPECT_EQ(used, (std::vector<std::string>{"CD Log 00", "CD Log 01", "CD Log 02", "CD Log 00"}));
  EXPECT_EQ(Value(file, "CD Logging", "Next"), "1");
  // The first write's entries are gone from the reused slot: its third track and its "Copied".
  EXPECT_EQ(Value(file, "CD Log 00", "Tracks"), "1");
  EXPECT_EQ(Value(file, "CD Log 00", "Copied"), "<missing>");
  EXPECT_EQ(Value(file, "CD Log 00 Track 01", "Blocks"), "1");
  EXPECT_FALSE(ini::ReadIni(file).KeyNames("CD Log 00 Track 02"));
  EXPECT_FALSE(ini::ReadIni(file).KeyNames("CD Log 00 Track 03"));
}

TEST_F(CdLog, NextBeyondTheRingAndBadValues) {
  ::mkdir(file.substr(0, file.rfind('/')).c_str(), 0700);
  ASSERT_TRUE(ini::UpdateIni(file, true, [](ini::IniDocument& d) {
    return d.Set("CD Logging", "Next", "150") && d.Set("CD Logging", "Max", "100");
  }));
  CCdLog log(file);
  CdLogRecord r;
  r.tempFolder = "/tmp/a\r\n[CD Logging]\r\nNext=7";  // a folder name with line breaks adds no lines
  ASSERT_TRUE(log.Open(r));
  EXPECT_EQ(log.Section(), "CD Log 150");
  EXPECT_EQ(Value(file, "CD Logging", "Next"), "51");
  EXPECT_EQ(Value(file, "CD Log 150", "TempDir"), "<missing>");
  EXPECT_EQ(ini::ReadIni(file).SectionNames(), (std::vector<std::string>{"CD Logging", "CD Log 150"}));
}

TEST_F(CdLog, UnwritableLogLeavesTheWriteAlone) {
  const std::string blocker = testsupport::MakeTempDir("blocked") + "/file";
  ASSERT_TRUE(testsupport::WriteFile(blocker, "not a folder"));
  CCdLog log(blocker + "/TESSARO.LOG");
  EXPECT_FALSE(log.Open(CdLogRecord{}));
  EXPECT_EQ(log.Section(), "");
  ZEB_TRACKINFO t = Record(TM_CDDA, 7, 1);
  log.WriteTracks(&t, 1);
  log.WriteCopied(1);
  EXPECT_EQ(testsupport::ReadFile(blocker), "not a folder");
}

// The log's folder is the user's own: what stands at its name otherwise is refused and nothing is written
// there, neither by a write's first entries nor by a part that goes on with its section.
TEST_F(CdLog, TheLogsFolderIsTheUsersOwnOrNothingIsWritten) {
  for (testsupport::ForeignFolderKind kind : testsupport::kForeignFolderKinds) {
    SCOPED_TRACE(testsupport::ForeignFolderName(kind));
    const std::string folder = testsupport::MakeTempDir("data") + "/tessaro";
    const testsupport::ForeignFolder planted(folder, kind);
    ASSERT_TRUE(planted.Made());
    CCdLog log(folder + "/TESSARO.LOG");
    EXPECT_FALSE(log.Open(CdLogRecord{}));
    CCdLog later(folder + "/TESSARO.LOG", "CD Log 00");
    EXPECT_EQ(later.Section(), "");
    later.WriteRecorder("Simulated", "Recorder", "1.0");
    EXPECT_EQ(planted.Fault(), "");
  }
  CCdLog log(file);
  ASSERT_TRUE(log.Open(CdLogRecord{}));
  struct stat st {};
  ASSERT_EQ(lstat(std::filesystem::path(file).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "made private";
}

namespace {

// A note naming a file of the build's work: the file is kept beside the CD log under the write's own name and
// the note names the copy; a later write's file of the same name, and a second one in the same write, are kept
// beside it, each note naming its own (and every note of one file naming its one copy); a FIFO at the copy's name is left alone and the note names the work file
// by its real name.
TEST_F(CdLog, FileNoteKeepsTheFileBesideTheLog) {
  const std::string work = testsupport::MakeTempDir("work"), later = testsupport::MakeTempDir("later");
  ASSERT_TRUE(testsupport::WriteFile(work + "/clip.mpg.log", "details\n"));
  ASSERT_TRUE(testsupport::WriteFile(work + "/held.mpg.log", "other\n"));
  ASSERT_TRUE(testsupport::WriteFile(later + "/clip.mpg.log", "another video's details\n"));
  CCdLog log(file);
  ASSERT_TRUE(log.Open(CdLogRecord{}));
  ASSERT_EQ(log.Section(), "CD Log 00");
  const std::string folder = file.substr(0, file.rfind('/'));
  ASSERT_EQ(::mkfifo((folder + "/held.mpg.00.log").c_str(), 0600), 0);
  // Reached through a descriptor's name, as the build's private folder is.
  const int fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const std::string via = "/proc/self/fd/" + std::to_string(fd) + "/";
  log.WriteFileNote("/v/100%s.avi: details are in %s", via + "clip.mpg.log");
  log.WriteFileNote("/v/held.avi: in %s", via + "held.mpg.log");
  log.WriteFileNote("/w/clip.avi: in %s", later + "/clip.mpg.log");
  // Another note of the first conversion, its log reached by its own name: the copy kept already.
  log.WriteFileNote("/v/100%s.avi: more in %s", work + "/clip.mpg.log");
  ::close(fd);
  EXPECT_EQ(Value(file, log.Section(), "Note 1"), "/v/100%s.avi: details are in " + folder + "/clip.mpg.00.log");
  EXPECT_EQ(Value(file, log.Section(), "Note 2"), "/v/held.avi: in " + std::filesystem::canonical(work).string() + "/held.mpg.log");
  EXPECT_EQ(Value(file, log.Section(), "Note 3"), "/w/clip.avi: in " + folder + "/clip.mpg.00-2.log");
  EXPECT_EQ(Value(file, log.Section(), "Note 4"), "/v/100%s.avi: more in " + folder + "/clip.mpg.00.log");
  EXPECT_FALSE(std::filesystem::exists(folder + "/clip.mpg.00-3.log")) << "one copy of each file a write keeps";
  struct stat st {};
  ASSERT_EQ(::lstat((folder + "/held.mpg.00.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  CCdLog next(file);
  ASSERT_TRUE(next.Open(CdLogRecord{}));
  ASSERT_EQ(next.Section(), "CD Log 01");
  next.WriteFileNote("/w/clip.avi: in %s", later + "/clip.mpg.log");
  EXPECT_EQ(Value(file, next.Section(), "Note 1"), "/w/clip.avi: in " + folder + "/clip.mpg.01.log");
  EXPECT_EQ(testsupport::ReadFile(folder + "/clip.mpg.01.log"), "another video's details\n");
  EXPECT_EQ(testsupport::ReadFile(folder + "/clip.mpg.00.log"), "details\n") << "the earlier write's log stays its own";
  EXPECT_EQ(testsupport::ReadFile(folder + "/clip.mpg.00-2.log"), "another video's details\n");
}

}  // namespace
