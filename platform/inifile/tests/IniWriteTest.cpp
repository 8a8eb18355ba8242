#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "ChildRoles.h"
#include "ForeignTarget.h"
#include "TestEnv.h"
#include "inifile.h"

namespace {

constexpr int kThreads = 4, kWrites = 20;

// Writes kWrites keys named after `who` in each of kThreads threads into `path`, reading each back; the
// number of failures.
int WriteManyKeys(const std::string& path, const std::string& who) {
  std::vector<std::thread> threads;
  std::vector<int> failed(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        const std::string key = who + "_" + std::to_string(t) + "_" + std::to_string(i);
        const char* section = t % 2 ? "Odd" : "Even";
        if (!WritePrivateProfileString(section, key.c_str(), key.c_str(), path.c_str())) ++failed[t];
        char buffer[1024];
        GetPrivateProfileString(section, key.c_str(), "<missing>", buffer, sizeof buffer, path.c_str());
        if (buffer != key) ++failed[t];
      }
    });
  for (auto& th : threads) th.join();
  int failures = 0;
  for (int f : failed) failures += f;
  return failures;
}

TESSARO_CHILD_ROLE(IniWritesManyKeys) { return WriteManyKeys(args.at(0), args.at(1)) == 0 ? 0 : 1; }

// Writes the keys of writer `who` into `file`.
bool WriteDistinctKeys(const std::string& file, int who) {
  const std::string key = "k" + std::to_string(who);
  const bool ok = WritePrivateProfileString("Shared", key.c_str(), key.c_str(), file.c_str());
  const std::string own = "Own" + std::to_string(who);
  return WritePrivateProfileString(own.c_str(), key.c_str(), key.c_str(), file.c_str()) && ok;
}

TESSARO_CHILD_ROLE(IniWritesDistinctKeys) { return WriteDistinctKeys(args.at(0), std::stoi(args.at(1))) ? 0 : 1; }

class IniWrite : public testing::Test {
 protected:
  void SetUp() override { path_ = testsupport::MakeTempDir("ini") + "/test.ini"; }
  BOOL Write(const char* section, const char* key, const char* value) {
    return WritePrivateProfileString(section, key, value, path_.c_str());
  }
  std::string Get(const char* section, const char* key) {
    char buffer[1024];
    GetPrivateProfileString(section, key, "<missing>", buffer, sizeof buffer, path_.c_str());
    return buffer;
  }
  std::string path_;
};

TEST_F(IniWrite, EditsChangeOnlyTheirLines) {
  struct Step {
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  };
  struct Case {
    const char* what;
    std::string start;
    std::vector<Step> steps;
  } cases[] = {
      {"CR LF file",
       "; top\r\n[A]\r\nx=1\r\nno equals\r\n\r\n[B]\r\ny=2\r\n",
       {{"a", "Z", "3", "; top\r\n[A]\r\nx=1\r\nno equals\r\nZ=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"A", "X", "  9", "; top\r\n[A]\r\nx=9\r\nno equals\r\nZ=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"A", "x", "9", "; top\r\n[A]\r\nx=9\r\nno equals\r\nZ=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"New", "k", "v", "; top\r\n[A]\r\nx=9\r\nno equals\r\nZ=3\r\n\r\n[B]\r\ny=2\r\n[New]\r\nk=v\r\n"},
        {"B", "Y", nullptr, "; top\r\n[A]\r\nx=9\r\nno equals\r\nZ=3\r\n\r\n[B]\r\n[New]\r\nk=v\r\n"},
        {"b", "gone", nullptr, "; top\r\n[A]\r\nx=9\r\nno equals\r\nZ=3\r\n\r\n[B]\r\n[New]\r\nk=v\r\n"},
        {"A", nullptr, nullptr, "; top\r\n[B]\r\n[New]\r\nk=v\r\n"},
        {"B", "e", "", "; top\r\n[B]\r\ne=\r\n[New]\r\nk=v\r\n"}}},
      {"LF file without a last line end",
       "[A]\nx=1",
       {{"A", "y", "2", "[A]\nx=1\ny=2\n"}, {"C", "z", "3", "[A]\nx=1\ny=2\n[C]\nz=3\n"}}},
      {"mixed line ends kept per line",
       "[A]\r\nx=1\n[B]\r\n",
       {{"A", "x", "2", "[A]\r\nx=2\n[B]\r\n"}, {"B", "k", "v", "[A]\r\nx=2\n[B]\r\nk=v\r\n"}}},
      {"duplicate sections: the first is written, all are deleted",
       "[S]\r\na=1\r\n[T]\r\n[s]\r\na=2\r\nb=3\r\n",
       {{"S", "b", "4", "[S]\r\na=1\r\nb=4\r\n[T]\r\n[s]\r\na=2\r\nb=3\r\n"},
        {"S", nullptr, nullptr, "[T]\r\n"}}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(testsupport::WriteFile(path_, c.start));
    for (const auto& s : c.steps) {
      EXPECT_TRUE(Write(s.section, s.key, s.value)) << c.what;
      EXPECT_EQ(testsupport::ReadFile(path_), s.after) << c.what << ": " << s.section << "/"
                                                       << (s.key ? s.key : "(null)");
    }
  }
}

TEST_F(IniWrite, MissingFilesAndRefusedInput) {
  // Deleting from a missing file succeeds and creates nothing; writing creates it with CR LF.
  EXPECT_TRUE(Write("S", "k", nullptr));
  EXPECT_TRUE(Write("S", nullptr, nullptr));
  EXPECT_FALSE(testsupport::ReadFile(path_).size());
  EXPECT_TRUE(Write("S", "k", "v"));
  EXPECT_EQ(testsupport::ReadFile(path_), "[S]\r\nk=v\r\n");
  EXPECT_EQ(Get("s", "K"), "v");
  EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, path_.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", (path_ + "-dir/none.ini").c_str()));

  // Input that would change the file's structure is refused and changes nothing.
  for (auto [section, key, value] : {std::tuple{"S", "k", "a\r\n[Evil]"}, std::tuple{"S\n", "k", "v"},
                                     std::tuple{"S", "a=b", "v"}, std::tuple{"S", "[T]", "v"},
                                     std::tuple{"S", ";c", "v"}, std::tuple{(const char*)nullptr, "k", "v"}})
    EXPECT_FALSE(Write(section, key, value)) << (key ? key : "");
  EXPECT_EQ(testsupport::ReadFile(path_), "[S]\r\nk=v\r\n");
}

TEST_F(IniWrite, WritersInThreadsAndProcessesLoseNothingAndReadersSeeIt) {
  testsupport::ChildProcess child;
  ASSERT_TRUE(child.Start(testsupport::ChildRoleArgv("IniWritesManyKeys", {path_, "child"})));
  EXPECT_EQ(WriteManyKeys(path_, "parent"), 0);
  EXPECT_EQ(child.Wait(std::chrono::minutes(2)), 0);
  for (const std::string who : {"parent", "child"})
    for (int t = 0; t < kThreads; ++t)
      for (int i = 0; i < kWrites; ++i) {
        std::string key = who + "_" + std::to_string(t) + "_" + std::to_string(i);
        EXPECT_EQ(Get(t % 2 ? "Odd" : "Even", key.c_str()), key);
      }
}

TEST_F(IniWrite, ParallelWritersOfDistinctKeysLoseNoWriteIn200Runs) {
  constexpr int kRuns = 200, kWriters = 4;
  // In memory where the system has such a folder: the syncs of 2,000 writes then cost next to nothing.
  char shm[] = "/dev/shm/tessaro-ini-race.XXXXXX";
  const bool inMemory = mkdtemp(shm) != nullptr;
  std::string folder = inMemory ? std::string(shm) : path_.substr(0, path_.rfind('/'));
  for (int run = 0; run < kRuns; ++run) {
    std::string file = folder + "/race" + std::to_string(run) + ".ini";
    // One writer in a process of its own, the others in threads of this one.
    testsupport::ChildProcess child;
    ASSERT_TRUE(child.Start(testsupport::ChildRoleArgv("IniWritesDistinctKeys", {file, "0"})));
    std::vector<std::thread> threads;
    for (int who = 1; who < kWriters; ++who) threads.emplace_back([&, who] { EXPECT_TRUE(WriteDistinctKeys(file, who)); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(child.Wait(std::chrono::minutes(1)), 0) << "run " << run;
    for (int who = 0; who < kWriters; ++who) {
      std::string key = "k" + std::to_string(who), own = "Own" + std::to_string(who);
      char buffer[64];
      GetPrivateProfileString("Shared", key.c_str(), "", buffer, sizeof buffer, file.c_str());
      ASSERT_EQ(std::string(buffer), key) << "run " << run;
      GetPrivateProfileString(own.c_str(), key.c_str(), "", buffer, sizeof buffer, file.c_str());
      ASSERT_EQ(std::string(buffer), key) << "run " << run;
    }
    std::filesystem::remove(file);
  }
  // Nothing is left beside the files: neither side locks nor temporary files.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().extension(), ".ini") << entry.path();
  if (inMemory) std::filesystem::remove_all(folder);
}

TEST_F(IniWrite, WriterWaitsForTheSideLock) {
  ASSERT_TRUE(Write("S", "k", "old"));
  int held = open((path_ + ".lock").c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    EXPECT_TRUE(Write("S", "k", "new"));
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done.load()) << "the writer did not wait for the lock";
  EXPECT_EQ(Get("S", "k"), "old");
  close(held);
  writer.join();
  EXPECT_EQ(Get("S", "k"), "new");
}

}  // namespace

namespace {

TEST_F(IniWrite, AFifoInTheFilesPlaceIsNeitherReadNorReplaced) {
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  alarm(30);  // a read that blocks on the FIFO ends the test here instead of hanging
  EXPECT_EQ(Get("S", "k"), "<missing>");
  EXPECT_FALSE(Write("S", "k", "v"));
  alarm(0);
  struct stat st;
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A FIFO planted as the side lock once held every write of the file forever: it is refused at once.
TEST_F(IniWrite, AFifoInTheLockFilesPlaceFailsTheWriteAtOnce) {
  ASSERT_TRUE(Write("S", "k", "before"));
  const std::string lock = path_ + ".lock";
  ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
  alarm(30);  // an open that blocks on the FIFO ends the test here instead of hanging
  EXPECT_FALSE(Write("S", "k", "v"));
  alarm(0);
  EXPECT_EQ(Get("S", "k"), "before");
  struct stat st;
  ASSERT_EQ(lstat(lock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace

namespace {

// In a folder other users can write: a temporary name planted beforehand is never written (the new file
// is the writer's own), and a side lock of another user is waited for only briefly, then the write fails.
TEST_F(IniWrite, PlantedTemporaryFileAndForeignLockInASharedFolder) {
  ASSERT_EQ(chmod(path_.substr(0, path_.rfind('/')).c_str(), 01777), 0);
  const std::string planted = path_ + ".tmp~";
  ASSERT_TRUE(testsupport::WriteFile(planted, "attacker"));
  ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
  ASSERT_TRUE(Write("S", "k", "v"));
  struct stat ini {}, trap {};
  ASSERT_EQ(lstat(path_.c_str(), &ini), 0);
  ASSERT_EQ(lstat(planted.c_str(), &trap), 0);
  EXPECT_NE(ini.st_ino, trap.st_ino) << "the planted file became the settings file";
  EXPECT_EQ(testsupport::ReadFile(planted), "attacker");
  EXPECT_EQ(Get("S", "k"), "v");
  size_t left = 0;
  for (const auto& e : std::filesystem::directory_iterator(path_.substr(0, path_.rfind('/'))))
    left += e.path().filename().string().rfind("test.ini.tmp~", 0) == 0 ? 1 : 0;
  EXPECT_EQ(left, 1u) << "only the planted file is left";

  if (getuid() != 0) GTEST_SKIP() << "needs root to give the lock file to another user";
  const int held = open((path_ + ".lock").c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(fchown(held, 12345, 12345), 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::atomic<bool> done{false};
  BOOL written = TRUE;
  int error = 0;
  std::thread writer([&] {
    written = Write("S", "k", "new");
    error = errno;
    done = true;
  });
  for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(done.load()) << "the writer still waits for another user's lock";
  close(held);
  writer.join();
  EXPECT_FALSE(written);
  EXPECT_EQ(error, EBUSY);
  EXPECT_EQ(Get("S", "k"), "v");
}

}  // namespace

// In a folder another user may write, the settings file's name holds her link to the user's own file, her
// FIFO or her folder: no write goes through any of them, nothing is left beside the name. Her link is
// replaced by the settings file; the user's own link is followed (the link stays).
TEST(IniForeignTarget, NoWriteGoesThroughWhatAnotherUserLeftAtTheName) {
  for (testsupport::Foreign kind : testsupport::kForeignKinds) {
    SCOPED_TRACE(testsupport::ForeignName(kind));
    if (kind == testsupport::Foreign::kLink && geteuid() != 0) continue;  // a link of another user needs root
    const std::string folder = testsupport::MakeTempDir("shared");
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const std::string path = folder + "/test.ini";
    const testsupport::ForeignTarget hers(path, kind);
    ASSERT_TRUE(hers.Made());
    alarm(30);  // a write that blocks on the FIFO ends the test here instead of hanging
    const BOOL written = WritePrivateProfileString("S", "k", "v", path.c_str());
    alarm(0);
    EXPECT_EQ(hers.Fault(), "");
    EXPECT_EQ(bool(written), kind == testsupport::Foreign::kLink);
  }
  const std::string folder = testsupport::MakeTempDir("own");
  ASSERT_TRUE(testsupport::WriteFile(folder + "/real.ini", "[S]\nold=1\n"));
  ASSERT_EQ(symlink("real.ini", (folder + "/test.ini").c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", (folder + "/test.ini").c_str()));
  struct stat st {};
  ASSERT_EQ(lstat((folder + "/test.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(testsupport::ReadFile(folder + "/real.ini").find("k=v"), std::string::npos);
}
