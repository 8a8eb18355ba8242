/*
 * Checks the hive file underneath the registry: its text format, and what happens to the file when
 * it is damaged, too large, written by several processes at once, or surrounded by entries another
 * user planted. The format cases work on HiveKey trees in memory, while the others write through
 * SetValue, look at the file at UserHive() and read back through GetValue. Where a second process
 * is needed, a test starts this program's child roles by name and judges them by exit status or by
 * a marker file. The fixture gives each case new folders, so paths must be asked for after SetUp
 * has run.
 */
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "ChildProcess.h"
#include "ChildRoles.h"
#include "ForeignFolder.h"
#include "ForeignTarget.h"
#include "HiveFormat.h"
#include "RegistryTestUtil.h"
#include "TestEnv.h"

using namespace regtest;
namespace fs = std::filesystem;

namespace {

// Each case starts with empty hives.
class HiveFile : public testing::Test {
 protected:
  void SetUp() override { testsupport::FreshConfig(); }
};

// Worked out at each call, because FreshConfig moves the folders; a path kept from before such a
// call would name the old hive.
std::string UserHive() { return HivePath(HKEY_CURRENT_USER, "HKEY_CURRENT_USER.hive"); }

// Writes a large value with the writer paused after its temporary file (marker args[0]); never returns.
TESSARO_CHILD_ROLE(HiveWriterPausedMidWrite) {
  // The variable is set in the child alone, so the parent's own writes in the same test do not
  // pause.
  setenv(registry::kPauseAfterTempEnv, args.at(0).c_str(), 1);
  SetValue(HKEY_CURRENT_USER, "Software\\T", "v", REG_SZ, std::string(100000, 'n'));
  return 3;  // never reached: the hook stops the writer
}

// Reads the shared value, then writes args[0] into it.
TESSARO_CHILD_ROLE(HiveReadsThenWrites) {
  // A missing value ends the role with 1 before any write, so exit status 0 shows both that the
  // parent's value was visible here and that the new one was stored.
  return GetValue(HKEY_CURRENT_USER, "Shared", "n") != "<missing>" &&
                 SetValue(HKEY_CURRENT_USER, "Shared", "n", REG_SZ, args.at(0)) == ERROR_SUCCESS
             ? 0
             : 1;
}

// Shared by the child role and the test that counts the results, so the expected total stays in
// step with what each process writes.
constexpr int kRaceThreads = 4, kRaceWrites = 25;

// Writes kRaceWrites values in each of kRaceThreads threads, named after `who`; the number of failures.
int WriteManyRacing(const std::string& who) {
  std::vector<std::thread> threads;
  // Atomic because all the threads count into it; the lambda takes t by value, since the loop
  // changes it while earlier threads are already running.
  std::atomic<int> failures{0};
  for (int t = 0; t < kRaceThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRaceWrites; ++i) {
        std::string name = who + "-" + std::to_string(t) + "-" + std::to_string(i);
        if (SetValue(HKEY_CURRENT_USER, "Race", name.c_str(), REG_SZ, name) != ERROR_SUCCESS) ++failures;
        // No other thread or process uses this name, so a mismatch right after the write means
        // that another writer's update dropped it.
        if (GetValue(HKEY_CURRENT_USER, "Race", name) != name) ++failures;
      }
    });
  for (auto& t : threads) t.join();
  return failures.load();
}

TESSARO_CHILD_ROLE(HiveWritesManyRacing) { return WriteManyRacing(args.at(0)) == 0 ? 0 : 1; }

int RunRole(testsupport::ChildProcess& child) { return child.Wait(std::chrono::minutes(2)); }

TEST_F(HiveFile, TextFormatKeepsEveryByte) {
  registry::HiveKey root;
  std::string all;
  // Covers zero, quote, backslash, line breaks and bytes that are not valid UTF-8, all of which
  // the text form has to carry.
  for (int c = 0; c < 256; ++c) all += char(c);
  // Creates A on the way to its child; the next line then gives the same A a default value instead
  // of making a second one.
  registry::CreateKey(root, "A\\B\xC3\xA9", nullptr)->SetValue("all\"bytes\\", REG_BINARY, Bytes(all));
  registry::CreateKey(root, "A", nullptr)->SetValue("", REG_SZ, Bytes(std::string("x\0", 2)));
  // A key with neither values nor subkeys must survive the round trip too.
  registry::CreateKey(root, "Z", nullptr);
  // The type is not among the REG_ constants and the data is empty: a type is kept as the number
  // it was given.
  root.SetValue("rootval", 0x12345678, {});
  std::string text = registry::SerializeHive(root);
  EXPECT_EQ(text.substr(0, text.find('\n')), "tessaro-registry-hive 1");
  EXPECT_EQ(text.find('\r'), std::string::npos);
  auto back = registry::ParseHive(text);
  ASSERT_TRUE(back);
  // Comparing the text of the parsed tree with the first text covers order, names, types and data
  // at once, without walking both trees.
  EXPECT_EQ(registry::SerializeHive(*back), text);
  auto* v = registry::FindKey(*back, "a\\b\xC3\xA9")->FindValue("ALL\"BYTES\\");
  ASSERT_TRUE(v);
  EXPECT_EQ(std::string(v->data.begin(), v->data.end()), all);
  EXPECT_EQ(back->FindValue("rootval")->type, 0x12345678u);

  // Anything not a whole hive of ours is refused.
  std::string cut = text.substr(0, text.size() - 4);
  // Each entry breaks one thing: no content, another format number, the closing "end" line cut off
  // (its four bytes), text after the end, a foreign header, a backslash inside a key line's name,
  // a \x escape with one digit, two key lines that differ in case alone, a type above the 32-bit
  // maximum 4294967295, and a last line without its newline.
  for (const std::string& bad :
       {std::string(), std::string("tessaro-registry-hive 2\nend\n"), cut, text + "key \"X\"\n",
        std::string("[HKEY_CURRENT_USER]\n"), std::string("tessaro-registry-hive 1\nkey \"A\\\\B\"\nend\n"),
        std::string("tessaro-registry-hive 1\nvalue \"v\" 1 \"\\x4\"\nend\n"),
        std::string("tessaro-registry-hive 1\nkey \"A\"\nkey \"a\"\nend\n"),
        std::string("tessaro-registry-hive 1\nvalue \"v\" 99999999999 \"\"\nend\n"),
        std::string("tessaro-registry-hive 1\nend")})
    EXPECT_FALSE(registry::ParseHive(bad)) << bad;
}

TEST_F(HiveFile, DamagedOrForeignFileReadsAsDefaultsAndIsMovedAsideOnWrite) {
  // A foreign format, our header with a value cut off inside its quotes, and plain zero bytes; the
  // last needs its explicit length, or the string would be empty.
  for (const std::string& junk : {std::string("REGEDIT4\r\n[HKEY_CURRENT_USER\\Software]\r\n"),
                                  std::string("tessaro-registry-hive 1\nkey \"Software\"\nvalue \"x\" 1 \"ab"),
                                  std::string("\0\0\0\0", 4)}) {
    // New folders for each round, so a ".damaged" file from the round before cannot satisfy the
    // checks below.
    testsupport::FreshConfig();
    // Makes the folder and a good hive first, so the reads below must notice that the file changed
    // after this process last used it.
    ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software", "seed", REG_SZ, "1"), ERROR_SUCCESS);
    ASSERT_TRUE(testsupport::WriteFile(UserHive(), junk));

    testing::internal::CaptureStderr();
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Software", "seed"), "<missing>");
    EXPECT_FALSE(registry::KeyExists(HKEY_CURRENT_USER, "Software"));
    std::string log = testing::internal::GetCapturedStderr();
    // The exact comparison also shows that two reads of the same damaged file print one line, not
    // two.
    EXPECT_EQ(log, "tessaro: registry file " + UserHive() + " is damaged; using defaults\n");

    testing::internal::CaptureStderr();
    ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software", "fresh", REG_SZ, "2"), ERROR_SUCCESS);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("moved it to " + UserHive() + ".damaged"), std::string::npos) << log;
    EXPECT_EQ(testsupport::ReadFile(UserHive() + ".damaged"), junk);
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Software", "fresh"), "2");
  }
}

TEST_F(HiveFile, WriterKilledMidWriteLeavesOldHiveIntact) {
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\T", "v", REG_SZ, "old"), ERROR_SUCCESS);
  std::string before = testsupport::ReadFile(UserHive());
  std::string marker = testsupport::MakeTempDir("marker") + "/paused";
  testsupport::ChildProcess writer;
  ASSERT_TRUE(writer.Start(testsupport::ChildRoleArgv("HiveWriterPausedMidWrite", {marker})));
  // Polls for up to 1000 times 10 ms, about ten seconds, for the marker that tells the writer has
  // reached its pause.
  for (int i = 0; i < 1000 && !fs::exists(marker); ++i) usleep(10000);
  ASSERT_TRUE(fs::exists(marker));
  size_t work = 0;  // the new hive written beside the old one, not yet in its place
  const std::string leaf = fs::path(UserHive()).filename().string() + ".~";
  // Counts names that begin with the hive's name plus ".~". Exactly one proves the kill lands
  // after the new text was begun and before it replaced the hive; without this check the test
  // could pass with no write under way.
  for (const auto& e : fs::directory_iterator(fs::path(UserHive()).parent_path()))
    work += e.path().filename().string().rfind(leaf, 0) == 0 ? 1 : 0;
  EXPECT_EQ(work, 1u);
  // SIGKILL cannot be caught, so no cleanup of the writer's runs; Wait then makes sure the process
  // is gone before the hive is examined.
  writer.Signal(SIGKILL);
  writer.Wait(std::chrono::minutes(1));

  EXPECT_EQ(testsupport::ReadFile(UserHive()), before);
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Software\\T", "v"), "old");
  // The dead writer's lock is gone: the next write goes through.
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\T", "v", REG_SZ, "new"), ERROR_SUCCESS);
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Software\\T", "v"), "new");
}

TEST_F(HiveFile, OneProcessReadsWhatAnotherWrote) {
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Shared", "n", REG_SZ, "parent-1"), ERROR_SUCCESS);
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Shared", "n"), "parent-1");  // now cached here
  // Each read here can leave a new cached copy, so repeating the exchange shows that later copies
  // are dropped as well. "child-0" and "child-1" have the same length, so a check of the file's
  // size alone would miss the change.
  for (int round = 0; round < 3; ++round) {
    std::string text = "child-" + std::to_string(round);
    testsupport::ChildProcess child;
    ASSERT_TRUE(child.Start(testsupport::ChildRoleArgv("HiveReadsThenWrites", {text})));
    ASSERT_EQ(RunRole(child), 0);
    EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Shared", "n"), text);
  }
}

TEST_F(HiveFile, ConcurrentWritersInThreadsAndProcessesLoseNoUpdate) {
  constexpr int kThreads = kRaceThreads, kWrites = kRaceWrites, kProcesses = 2;
  std::vector<testsupport::ChildProcess> children(kProcesses);
  // The children start before this process begins its own writes, so that the three sets of
  // writers overlap.
  for (int p = 0; p < kProcesses; ++p)
    ASSERT_TRUE(children[p].Start(testsupport::ChildRoleArgv("HiveWritesManyRacing", {"proc" + std::to_string(p)})));
  EXPECT_EQ(WriteManyRacing("main"), 0);
  // EXPECT rather than ASSERT, so the remaining children are still waited for when one has failed.
  for (testsupport::ChildProcess& child : children) EXPECT_EQ(RunRole(child), 0);

  auto names = registry::ValueNames(HKEY_CURRENT_USER, "Race");
  // Three processes with 4 threads of 25 writes make 300 names; a smaller count means a writer
  // saved a hive it had read before another's update.
  EXPECT_EQ(names.size(), size_t((kProcesses + 1) * kThreads * kWrites));
  // The names are spelled out here, so a change of kProcesses needs this list changed too.
  for (const std::string& who : {std::string("main"), std::string("proc0"), std::string("proc1")})
    for (int t = 0; t < kThreads; ++t)
      for (int i = 0; i < kWrites; ++i) {
        std::string name = who + "-" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Race", name), name);
      }
}

TEST_F(HiveFile, SiblingLookupsFollowAddsAndRemovals) {
  registry::HiveKey root;
  for (int i = 0; i < 100; ++i) {
    root.AddSubkey("Key" + std::to_string(i));
    root.SetValue("Val" + std::to_string(i), REG_SZ, Bytes(std::to_string(i)));
  }
  // One removal from the middle and one from the front: after Key50 goes, Key51 and later move up
  // one place, and after Val0 goes every value does. The lookups below take names on both sides of
  // the gaps.
  ASSERT_TRUE(root.RemoveSubkey("KEY50"));
  ASSERT_TRUE(root.RemoveValue("val0"));
  EXPECT_FALSE(root.FindSubkey("key50"));
  EXPECT_FALSE(root.FindValue("Val0"));
  // Compares the found key's own name, so a lookup that lands on a neighbour fails instead of
  // passing as merely found.
  for (int i : {0, 49, 51, 99}) EXPECT_EQ(root.FindSubkey("key" + std::to_string(i))->name, "Key" + std::to_string(i));
  for (int i : {1, 50, 99})
    EXPECT_EQ(std::string(root.FindValue("VAL" + std::to_string(i))->data.begin(),
                          root.FindValue("VAL" + std::to_string(i))->data.end()),
              std::to_string(i));
  // Removing from the copy must leave the original's keys and its lookups alone, and the other way
  // round.
  auto copy = root.Clone();
  copy->RemoveSubkey("key99");
  EXPECT_TRUE(root.FindSubkey("key99"));
  EXPECT_FALSE(copy->FindSubkey("key99"));
  EXPECT_EQ(copy->FindSubkey("key98")->name, "Key98");
  root.Clear();
  EXPECT_FALSE(root.FindSubkey("key1"));
  // Reuses a name that existed before Clear: the lookup must give the new key, not an entry left
  // from the freed one.
  registry::HiveKey* added = root.AddSubkey("key1");
  EXPECT_EQ(added, root.subkeys.back().get());
  EXPECT_EQ(root.FindSubkey("KEY1"), added);
}

TEST_F(HiveFile, HiveBeyondTheSizeBoundIsNeitherWrittenNorRead) {
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\T", "v", REG_SZ, "old"), ERROR_SUCCESS);
  std::string before = testsupport::ReadFile(UserHive());
  testing::internal::CaptureStderr();
  // 9 << 20 is 9437184 bytes of data, past what a hive may hold. The write is refused as a whole
  // and the old file stays byte for byte.
  EXPECT_EQ(SetValue(HKEY_CURRENT_USER, "Software\\T", "big", REG_BINARY, std::string(9 << 20, 'x')),
            ERROR_CANTWRITE);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("not writing"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFile(UserHive()), before);
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Software\\T", "v"), "old");

  // A file that large was not written by us: it reads as damaged.
  std::string huge = before.substr(0, before.size() - 4);
  // The four bytes of "end\n" were cut off so that more can follow. Each padding value is named
  // after the text's current length, which grows every time, so no name repeats.
  huge += "key \"Pad\"\n";
  while (huge.size() <= registry::kMaxHiveBytes) huge += "value \"" + std::to_string(huge.size()) + "\" 1 \"" + std::string(1000, 'p') + "\"\n";
  huge += "end\n";
  // The parser itself accepts this text, so the damaged result below comes from the file's size
  // and not from a mistake in the padding.
  ASSERT_TRUE(registry::ParseHive(huge));
  ASSERT_TRUE(testsupport::WriteFile(UserHive(), huge));
  testing::internal::CaptureStderr();
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Software\\T", "v"), "<missing>");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
}

}  // namespace

// The hive's folder is one another user may write: her link to the user's own file, her FIFO or her folder at
// the hive's name, or a file planted under the name a work file once had (a hard link to the user's own
// file), is never written through; the write of a link replaces the link, the others fail.
TEST_F(HiveFile, TheHivesFoldersAreTheUsersOwnOrNothingIsWritten) {
  // Functions rather than strings, because each FreshConfig in the loop changes the folder they
  // must name.
  const std::function<std::string()> tessaro = [] { return registry::HiveFolder(HKEY_CURRENT_USER); };
  const std::function<std::string()> varnu = [&] { return fs::path(tessaro()).parent_path().string(); };
  for (const auto& folder : {varnu, tessaro})
    for (testsupport::ForeignFolderKind kind : testsupport::kForeignFolderKinds) {
      testsupport::FreshConfig();  // new folders for each case
      const std::string at = folder();
      SCOPED_TRACE(at + ": " + testsupport::ForeignFolderName(kind));
      // Makes the parents alone; the folder under test must not exist yet, so that the foreign one
      // can be put in its place.
      fs::create_directories(fs::path(at).parent_path());
      const testsupport::ForeignFolder planted(at, kind);
      ASSERT_TRUE(planted.Made());
      EXPECT_EQ(SetValue(HKEY_CURRENT_USER, "Software", "k", REG_SZ, "v"), ERROR_CANTWRITE);
      EXPECT_EQ(planted.Fault(), "");
    }
  testsupport::FreshConfig();
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software", "k", REG_SZ, "v"), ERROR_SUCCESS);
  struct stat st {};
  // lstat looks at the entry itself, so a link would not pass for a folder. The mask 07777 takes
  // in the setuid, setgid and sticky bits, so the mode must be exactly 0700.
  for (const std::string& made : {varnu(), tessaro()})
    EXPECT_TRUE(lstat(made.c_str(), &st) == 0 && (st.st_mode & 07777) == 0700) << made;
}

TEST_F(HiveFile, NoWriteGoesThroughWhatAnotherUserLeftBesideOrAtTheHive) {
  const std::string folder = fs::path(UserHive()).parent_path().string();
  fs::create_directories(folder);
  ASSERT_TRUE(testsupport::WriteFile(UserHive() + ".lock", ""));  // the side lock stays beside the hive
  for (testsupport::Foreign kind : testsupport::kForeignKinds) {
    SCOPED_TRACE(testsupport::ForeignName(kind));
    // Clears whatever the last round left at the name, be it a link, a FIFO, a folder or a hive
    // that replaced a link.
    fs::remove_all(UserHive());
    const testsupport::ForeignTarget hers(UserHive(), kind);
    ASSERT_TRUE(hers.Made());
    const LONG result = SetValue(HKEY_CURRENT_USER, "Software", "k", REG_SZ, "v");
    // Her link, read as a damaged hive, may be set aside as it is: the link itself, not what it leads to.
    if (fs::exists(fs::symlink_status(UserHive() + ".damaged"))) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(UserHive() + ".damaged")));
      // Removed so that the next round's check does not find this round's leftover.
      fs::remove(UserHive() + ".damaged");
    }
    EXPECT_EQ(hers.Fault(), "");
    if (kind != testsupport::Foreign::kLink) {
      EXPECT_NE(result, ERROR_SUCCESS);
    }
  }
  fs::remove_all(UserHive());
  const std::string own = testsupport::MakeTempDir("home") + "/private";
  ASSERT_TRUE(testsupport::WriteFile(own, "the user's own private text"));
  // A hard link shares the file's content, so a write into "<hive>.tmp" in place would show up in
  // own. Hard links cannot cross file systems, so both folders must be on the same one.
  ASSERT_EQ(link(own.c_str(), (UserHive() + ".tmp").c_str()), 0);
  ASSERT_EQ(SetValue(HKEY_CURRENT_USER, "Software", "k", REG_SZ, "v"), ERROR_SUCCESS);
  EXPECT_EQ(testsupport::ReadFile(own), "the user's own private text");
  EXPECT_EQ(GetValue(HKEY_CURRENT_USER, "Software", "k"), "v");
}
