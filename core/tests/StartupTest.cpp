// Command line, title record and the start-up order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "CommandLine.h"
#include "StartupSequence.h"
#include "TestEnv.h"
#include "TextFormat.h"
#include "TitleRecord.h"

namespace {

// ParseStartCommand takes one raw string and strips a pair of quotes around it;
// ParseStartArguments takes arguments that are already split and decides on the first alone.
TEST(CommandLine, Forms) {
  struct Case {
    const char* raw;
    StartCommand::Kind kind;
    const char* text;
  };
  // A switch counts only when it is the whole string, in either case; "/W x" is therefore a file
  // name. "/type=" with nothing behind it still asks for a new project, with an empty type id.
  const Case cases[] = {
      {"", StartCommand::kNew, ""},
      {"/W", StartCommand::kWizard, ""},
      {"/w", StartCommand::kWizard, ""},
      {"/Wizard", StartCommand::kOpen, "/Wizard"},  // longer than /W: a file name
      {"/W x", StartCommand::kOpen, "/W x"},
      {"/Type=ISO9660", StartCommand::kNewOfType, "ISO9660"},
      {"/TYPE=MixedMode", StartCommand::kNewOfType, "MixedMode"},  // the id stays unchanged
      {"/type=", StartCommand::kNewOfType, ""},
      {"/home/u/My Project.cpj", StartCommand::kOpen, "/home/u/My Project.cpj"},
      {"\"/home/u/a b.cpj\"", StartCommand::kOpen, "/home/u/a b.cpj"},
  };
  for (const Case& c : cases) {
    StartCommand command = ParseStartCommand(c.raw);
    EXPECT_EQ(command.kind, c.kind) << c.raw;
    EXPECT_EQ(command.text, c.text) << c.raw;
  }
  // An unquoted path that was split at its blank is joined again with one blank.
  EXPECT_EQ(RawCommandLine({"/home/u/My", "Project.cpj"}), "/home/u/My Project.cpj");
  // The program's arguments: each one whole, the first one counts.
  EXPECT_EQ(ParseStartArguments({}).kind, StartCommand::kNew);
  EXPECT_EQ(ParseStartArguments({"/home/u/a b.CPJ", "/home/u/c.CPJ"}).text, "/home/u/a b.CPJ");
  // As one string "/W x" would open a file of that name; as two arguments the "x" is dropped and
  // the wizard starts.
  EXPECT_EQ(ParseStartArguments({"/W", "x"}).kind, StartCommand::kWizard);
}

TEST(TitleRecord, ValidRecordGivesItsTitle) {
  std::string record = BuildTitleRecord("Tessaro Special Edition");
  ASSERT_EQ(record.size(), kTitleRecordSize);
  EXPECT_EQ(ParseTitleRecord(record).value_or("-"), "Tessaro Special Edition");

  std::string dir = testsupport::MakeTempDir();
  ASSERT_TRUE(testsupport::WriteFile(dir + "/tessaro.CFG", record));
  EXPECT_EQ(ReadTitleRecord(TitleRecordPath(dir + "/tessaro")).value_or("-"), "Tessaro Special Edition");
  // An extension is replaced, but only a dot in the last part of the path begins one: the dot in
  // "/opt/t.d/tessaro" belongs to the folder, so .CFG is appended there.
  EXPECT_EQ(TitleRecordPath("/opt/t/tessaro.bin"), "/opt/t/tessaro.CFG");
  EXPECT_EQ(TitleRecordPath("/opt/t.d/tessaro"), "/opt/t.d/tessaro.CFG");
}

TEST(TitleRecord, DamagedRecordsAreIgnored) {
  std::string good = BuildTitleRecord("Title");
  std::string badCrc = good;
  // "Title" fills bytes 12 to 16, so this flips a bit behind the text: the checksum must cover the
  // padding too.
  badCrc[20] ^= 1;
  EXPECT_FALSE(ParseTitleRecord(badCrc));
  std::string tooLong = good;
  // Byte 0 holds the covered length; 177 is one more than the 176 bytes a record has.
  tooLong[0] = char(177);
  EXPECT_FALSE(ParseTitleRecord(tooLong));
  EXPECT_FALSE(ParseTitleRecord(good.substr(0, 100)));  // covers 176 bytes, file holds 100
  EXPECT_FALSE(ParseTitleRecord(""));
  EXPECT_FALSE(ReadTitleRecord(testsupport::ScratchDir() + "/missing.CFG"));
}

// A FIFO or a folder where the record would be is passed over at once (the start never waits on it); a
// record followed by more bytes is read as its first 176.
TEST(TitleRecord, OnlyARegularFileIsReadAndOnlyTheRecord) {
  const std::string dir = testsupport::MakeTempDir("title");
  const std::string path = TitleRecordPath(dir + "/tessaro");
  // A plain blocking open of a FIFO waits for a writer, and none ever comes here, so a reader that
  // did that would hang the test.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(ReadTitleRecord(path));
  ::unlink(path.c_str());
  // The FIFO had to be unlinked first, as mkdir fails on a name already in use.
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  EXPECT_FALSE(ReadTitleRecord(path));
  ::rmdir(path.c_str());
  ASSERT_TRUE(testsupport::WriteFile(path, BuildTitleRecord("Longer File") + std::string(4096, 'x')));
  EXPECT_EQ(ReadTitleRecord(path).value_or("-"), "Longer File");
}

TEST(TitleRecord, CoveredLengthShorterThanRecord) {
  // A record covering only its first 40 bytes: the checksum is over those.
  std::string record(kTitleRecordSize, '\0');
  // The layout built by hand: covered length in byte 0, checksum in bytes 8 to 11, title from byte
  // 12.
  record[0] = 40;
  std::memcpy(&record[12], "Short", 5);
  std::string zeroed = record;
  // The checksum is taken while its own four bytes are still zero, so the parser has to count them
  // as zero when it checks. It is stored lowest byte first: 0x11223344 becomes 44 33 22 11.
  uint32_t crc = ComputeCrc32(reinterpret_cast<const BYTE*>(zeroed.data()), 40);
  for (int i = 0; i < 4; ++i) record[8 + i] = char((crc >> (8 * i)) & 0xFF);
  EXPECT_EQ(ParseTitleRecord(record).value_or("-"), "Short");
}

TEST(TitleRecord, TitleWithoutTerminatorStopsAtRecordEnd) {
  std::string record(kTitleRecordSize, 'A');
  // Clearing the 12 bytes of the head leaves 176 - 12 = 164 letters and no terminator among them.
  for (int i = 0; i < 12; ++i) record[size_t(i)] = 0;
  record[0] = char(kTitleRecordSize);
  uint32_t crc = ComputeCrc32(reinterpret_cast<const BYTE*>(record.data()), int(kTitleRecordSize));
  for (int i = 0; i < 4; ++i) record[8 + size_t(i)] = char((crc >> (8 * i)) & 0xFF);
  // The bytes appended here lie directly behind the unterminated title; a parser that looked for a
  // zero byte would take them into it.
  EXPECT_EQ(ParseTitleRecord(record + "trailing bytes").value_or("-"), std::string(164, 'A'));
}

TEST(StartupSequence, RunsByRankAndTearsDownInReverse) {
  StartupSequence sequence;
  std::vector<std::string> log;
  auto step = [&log](const char* name, int rank) {
    return StartupStep{name, rank, [&log, name] { log.push_back(std::string("up ") + name); },
                       [&log, name] { log.push_back(std::string("down ") + name); }};
  };
  // The steps are added out of rank order on purpose. "types" and "types2" share a rank and must
  // start in the order they were added, so teardown takes "types2" down before "types".
  sequence.Add(step("settings", kRankSettings));
  sequence.Add(step("types", kRankProjectTypes));
  sequence.Add(step("dllmap", kRankDllRefMap));
  sequence.Add(step("tempfiles", kRankTempFiles));
  sequence.Add(step("types2", kRankProjectTypes));
  sequence.Startup();
  sequence.Startup();  // once only
  sequence.Shutdown();
  const std::vector<std::string> expected = {"up types",        "up types2",  "up settings", "up tempfiles",
                                             "up dllmap",       "down dllmap", "down tempfiles",
                                             "down settings",   "down types2", "down types"};
  EXPECT_EQ(log, expected);
}

}  // namespace
