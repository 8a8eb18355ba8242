/*
 * Exercises the file helpers against a real file system: existence and writability checks, folder
 * creation, copy and append, disk space, mount classification and the current-directory guard.
 * Tests work mostly in a fresh temporary folder and then read the disk back, so a wrong side
 * effect shows even when the return value is right. The copy tests share a fixture and two globals
 * through which a progress callback records its calls and can stop a copy. The last two tests put
 * another user's FIFO, folder or link at the target's name, during a copy and before an append.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DriveTypes.h"
#include "FileOps.h"
#include "ForeignTarget.h"
#include "TestEnv.h"

namespace {

using testsupport::MakeTempDir;
using testsupport::ReadFile;
using testsupport::WriteFile;

// access() follows links, so a dangling link counts as absent here; tests that care about the name
// itself use lstat instead.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(FileChecks, PathAndFolderExistence) {
  const std::string dir = MakeTempDir("exist");
  ASSERT_TRUE(WriteFile(dir + "/a.txt", "x"));
  // The brackets make this name look like a wildcard set. They must be taken literally, both in a
  // plain path and beside a real wildcard.
  ASSERT_TRUE(WriteFile(dir + "/[live].mp3", "x"));
  struct Case {
    std::string path;
    BOOL path_exists, folder_exists;
  };
  // Patterns with * or ? count as existing when at least one entry matches. Brackets form no set:
  // "[a-z].txt" would match a.txt if they did, yet 0 is expected.
  const Case cases[] = {
      {dir + "/a.txt", 1, 0}, {dir, 1, 1},           {dir + "/", 0, 1},  // a trailing separator names no file
      {dir + "/*.txt", 1, 0}, {dir + "/?.txt", 1, 0}, {dir + "/*.doc", 0, 0},
      {dir + "/missing", 0, 0}, {"", 0, 0},        {dir + "/[live].mp3", 1, 0}, {dir + "/[live]*", 1, 0},
      {dir + "/[a-z].txt", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathExists(c.path.c_str()), c.path_exists) << c.path;
    EXPECT_EQ(FolderExists(c.path.c_str()), c.folder_exists) << c.path;
  }
  // Only a.txt fits the pattern, so the result does not depend on the order in which the folder is
  // read. Its size is 1 because the file holds the single character "x".
  FileFindData data;
  ASSERT_TRUE(FindFileData((dir + "/*.txt").c_str(), &data));
  EXPECT_EQ(data.name, "a.txt");
  EXPECT_EQ(data.size, 1u);
  EXPECT_FALSE(data.isFolder);
}

TEST(FileChecks, FolderWritability) {
  const std::string dir = MakeTempDir("writable");
  const std::string test = dir + "/" + kWritableTestFile;
  EXPECT_TRUE(IsFolderWritable(dir));
  EXPECT_FALSE(Exists(test)) << "the test file is removed again";
  // The folder now already holds a file under the name the check uses for its own trial.
  // Truncating or deleting it would destroy a user's data, so its content is compared afterwards.
  ASSERT_TRUE(WriteFile(test, "keep"));
  EXPECT_TRUE(IsFolderWritableSz((dir + "/").c_str()));
  EXPECT_EQ(ReadFile(test), "keep") << "an existing test file is left as it was";
  EXPECT_FALSE(IsFolderWritable(""));
  EXPECT_FALSE(IsFolderWritable("/")) << "a local root never counts";
  EXPECT_FALSE(IsFolderWritable(dir + "/missing"));
  EXPECT_FALSE(IsFolderWritable("/proc")) << "nothing can be created there, not even by root";
  // The refusal of "/" above must also leave no trial file behind, which matters when the tests
  // run as root and could create one.
  EXPECT_FALSE(Exists("/" + std::string(kWritableTestFile)));

  // A file that does not exist yet counts as writable if it could be created, and the check must
  // not leave it behind.
  EXPECT_TRUE(IsFileWritable((dir + "/new.bin").c_str()));
  EXPECT_FALSE(Exists(dir + "/new.bin"));
  EXPECT_TRUE(IsFileWritableStr(test));
  EXPECT_FALSE(IsFileWritable("/proc/nofile"));
  // A link is as writable as the file it names; a dangling one names nothing to write.
  ASSERT_EQ(symlink(test.c_str(), (dir + "/link").c_str()), 0);
  EXPECT_TRUE(IsFileWritable((dir + "/link").c_str()));
  ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str()), 0);
  EXPECT_FALSE(IsFileWritable((dir + "/dangling").c_str()));
}

TEST(FileChecks, CreateFolderPath) {
  const std::string dir = MakeTempDir("mk");
  EXPECT_TRUE(CreateFolderPath((dir + "/a/b/c").c_str()));
  EXPECT_TRUE(FolderExists((dir + "/a/b/c").c_str()));
  EXPECT_TRUE(CreateFolderPath((dir + "/a/b/c/").c_str())) << "all exist: nothing to do";
  EXPECT_TRUE(CreateFolderPath("/"));
  // An invalid component fails after the folders before it were made.
  EXPECT_FALSE(CreateFolderPath((dir + "/x/new/" + std::string(300, 'n') + "/sub").c_str()));
  // The 300-character component is over the 255-byte limit on names usual on Linux, so creation
  // stops there. The folders made up to that point stay; a failed call is not rolled back.
  EXPECT_TRUE(FolderExists((dir + "/x/new").c_str()));
  // This relies on the folder x that the failed call above left behind; without it the file could
  // not be written.
  ASSERT_TRUE(WriteFile(dir + "/x/file", ""));
  EXPECT_FALSE(CreateFolderPath((dir + "/x/file/sub").c_str())) << "a file in the way";
}

// The callback receives nothing but a percentage, so it has no place for a context pointer and
// records its calls in globals.
std::vector<int> g_calls;
// Counts calls from 1. The default of -1 equals no call count, so such a copy runs to its end.
int g_stopAt = -1;
// Returns 1 to go on and 0 to stop. With g_stopAt at 2, the first call returns 1 and the second
// returns 0.
int RecordOp(int percent) {
  g_calls.push_back(percent);
  return static_cast<int>(g_calls.size()) != g_stopAt;
}

// The globals outlive a single test, so they are reset before each one. Otherwise a stop position
// left by one test would cut short a copy in the next.
struct CopyFixture : ::testing::Test {
  void SetUp() override {
    g_calls.clear();
    g_stopAt = -1;
    dir = MakeTempDir("copy");
  }
  std::string dir;
};

TEST_F(CopyFixture, ThreeMegabytesReportZeroAndSixtySix) {
  const std::string data(3 * 1024 * 1024, 'q');
  ASSERT_TRUE(WriteFile(dir + "/src", data));
  EXPECT_TRUE(CopyOrAppendFile((dir + "/src").c_str(), (dir + "/dst").c_str(), 0, RecordOp));
  // 2 of 3 MiB is 66.67 percent, cut to 66. No call with 100 follows, so a caller must take the
  // end of the copy from the return value.
  EXPECT_EQ(g_calls, (std::vector<int>{0, 66}));
  EXPECT_EQ(ReadFile(dir + "/dst"), data);
  EXPECT_TRUE(Exists(dir + "/src"));
}

TEST_F(CopyFixture, FlagsForMissingTargets) {
  ASSERT_TRUE(WriteFile(dir + "/src", "abc"));
  // COPY_APPEND_EXISTING refuses a missing target, while COPY_APPEND creates it. The two
  // successful appends below therefore give "abc" and then "abcabc".
  EXPECT_FALSE(CopyOrAppendFile((dir + "/src").c_str(), (dir + "/t2").c_str(), COPY_APPEND_EXISTING, nullptr));
  EXPECT_FALSE(Exists(dir + "/t2"));
  EXPECT_TRUE(CopyOrAppendFile((dir + "/src").c_str(), (dir + "/t1").c_str(), COPY_APPEND, nullptr));
  EXPECT_TRUE(CopyOrAppendFile((dir + "/src").c_str(), (dir + "/t1").c_str(), COPY_APPEND_EXISTING, nullptr));
  EXPECT_EQ(ReadFile(dir + "/t1"), "abcabc");
  // Plain copy truncates; a move deletes the source.
  EXPECT_TRUE(CopyOrAppendFile((dir + "/src").c_str(), (dir + "/t1").c_str(), COPY_MOVE, nullptr));
  EXPECT_EQ(ReadFile(dir + "/t1"), "abc");
  EXPECT_FALSE(Exists(dir + "/src"));
  EXPECT_FALSE(CopyOrAppendFile((dir + "/src").c_str(), (dir + "/t1").c_str(), 0, nullptr)) << "no source";
  // The source t1 exists at this point, so the refusal comes from the flag: a copy to a handle
  // cannot be asked for with a target path.
  EXPECT_FALSE(CopyOrAppendFile((dir + "/t1").c_str(), (dir + "/t3").c_str(), COPY_TO_HANDLE, nullptr));
}

// A FIFO under the target's name is neither replaced by a file nor written into (nothing may read it).
TEST_F(CopyFixture, AFifoTargetIsRefusedAndStays) {
  ASSERT_TRUE(WriteFile(dir + "/src", "data"));
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (UINT flags : {0u, UINT(COPY_APPEND), UINT(COPY_APPEND_EXISTING)}) {
    // Nobody opens this FIFO for reading, so an ordinary blocking open for writing would hang the
    // test rather than fail it.
    EXPECT_FALSE(CopyOrAppendFile((dir + "/src").c_str(), fifo.c_str(), flags, nullptr)) << flags;
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << flags;
  }
}

TEST_F(CopyFixture, EmptySourceCopiesWithoutCallback) {
  ASSERT_TRUE(WriteFile(dir + "/empty", ""));
  EXPECT_TRUE(CopyOrAppendFile((dir + "/empty").c_str(), (dir + "/dst").c_str(), 0, RecordOp));
  // Progress calls are not guaranteed: a caller that sets something up in its first callback must
  // cope with getting none. The empty target is still created.
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(Exists(dir + "/dst"));
}

TEST_F(CopyFixture, StoppedCopyLeavesNothingHalfWritten) {
  // 3 MiB already gives two progress calls, so this larger file surely reaches the second one,
  // where the copy is stopped.
  const std::string data(5 * 1024 * 1024, 'z');
  ASSERT_TRUE(WriteFile(dir + "/src", data));
  ASSERT_TRUE(WriteFile(dir + "/old", "previous"));
  // An unusual mode, so that the check further down can tell kept permissions from those a newly
  // made file would get.
  ASSERT_TRUE(chmod((dir + "/old").c_str(), 0640) == 0);
  g_stopAt = 2;
  EXPECT_FALSE(CopyOrAppendFile((dir + "/src").c_str(), (dir + "/old").c_str(), COPY_MOVE, RecordOp));
  EXPECT_TRUE(Exists(dir + "/src")) << "a stopped move keeps its source";
  EXPECT_EQ(ReadFile(dir + "/old"), "previous") << "the old target stays whole";
  // RecordOp compares the number of recorded calls with g_stopAt. Without clearing, the next copy
  // would start at call 3, never hit 2 and run through.
  g_calls.clear();
  EXPECT_FALSE(CopyOrAppendFile((dir + "/src").c_str(), (dir + "/new").c_str(), 0, RecordOp));
  EXPECT_FALSE(Exists(dir + "/new"));
  // A stopped append is cut back to the old length.
  g_calls.clear();
  EXPECT_FALSE(CopyOrAppendFile((dir + "/src").c_str(), (dir + "/old").c_str(), COPY_APPEND, RecordOp));
  EXPECT_EQ(ReadFile(dir + "/old"), "previous");
  // Only the copy's own temporary names are gone, and a replaced target keeps its permissions.
  EXPECT_TRUE(CopyOrAppendFile((dir + "/src").c_str(), (dir + "/old").c_str(), 0, nullptr));
  struct stat st {};
  ASSERT_EQ(stat((dir + "/old").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++entries;
  // The two entries are src and old; the stopped copy to new must not have left its target either.
  EXPECT_EQ(entries, 2) << "no temporary copies are left behind";
}

// A copy into a folder others can write to: a link planted at the target is replaced by the copy, never
// written through to the file it names; a FIFO there is refused, not replaced.
TEST_F(CopyFixture, LinkedTargetIsReplacedNotFollowed) {
  ASSERT_TRUE(WriteFile(dir + "/src", "new"));
  ASSERT_TRUE(WriteFile(dir + "/real", "old"));
  ASSERT_EQ(symlink((dir + "/real").c_str(), (dir + "/link").c_str()), 0);
  EXPECT_TRUE(CopyOrAppendFile((dir + "/src").c_str(), (dir + "/link").c_str(), 0, nullptr));
  EXPECT_EQ(ReadFile(dir + "/real"), "old");
  EXPECT_EQ(ReadFile(dir + "/link"), "new");
  struct stat st {};
  // lstat looks at the name itself. stat would follow a surviving link to the regular file behind
  // it and pass in both cases.
  ASSERT_EQ(lstat((dir + "/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  EXPECT_FALSE(CopyOrAppendFile((dir + "/src").c_str(), (dir + "/fifo").c_str(), 0, nullptr));
  ASSERT_EQ(lstat((dir + "/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(CopyFixture, IntoAnOpenHandleAtItsPosition) {
  ASSERT_TRUE(WriteFile(dir + "/src", "12345"));
  FILE* out = std::fopen((dir + "/dst").c_str(), "wb");
  ASSERT_TRUE(out);
  std::fputs("head-", out);
  // The text must leave the stdio buffer before the copy writes through the descriptor. Unflushed,
  // it would be written only by fclose, giving "12345head-".
  std::fflush(out);
  EXPECT_TRUE(CopyOrAppendFileToHandle((dir + "/src").c_str(), fileno(out), 0, nullptr));
  std::fclose(out);
  EXPECT_EQ(ReadFile(dir + "/dst"), "head-12345");
}

TEST(FileChecks, DiskSpaceMatchesStatvfs) {
  // All three outputs are optional; with none given, the call only tells whether the path can be
  // queried.
  EXPECT_TRUE(GetDiskSpace("/", nullptr, nullptr, nullptr));
  EXPECT_FALSE(GetDiskSpace("/no/such/place", nullptr, nullptr, nullptr));
  ULONGLONG free = 0, total = 0, totalFree = 0;
  ASSERT_TRUE(GetDiskSpace(testsupport::ScratchDir().c_str(), &free, &total, &totalFree));
  struct statvfs fs {};
  ASSERT_EQ(statvfs(testsupport::ScratchDir().c_str(), &fs), 0);
  // f_blocks counts units of f_frsize, not f_bsize. Only the total is compared exactly, because
  // free space can change between the two calls. The space open to the caller may be below the
  // total free space, as file systems can hold back a reserve.
  EXPECT_EQ(total, ULONGLONG(fs.f_blocks) * fs.f_frsize);
  EXPECT_LE(free, totalFree);
  EXPECT_LE(totalFree, total);
}

// Mounts whose links must not lead off them: discs, disk images through a loop device, user (FUSE, udisks)
// mounts. The system's own disks and network shares are not such media.
TEST(FileChecks, SeparateMedia) {
  // Where the major number is 0, the type and the mount point have to decide: fuse.sshfs in a home
  // folder counts as separate although it reaches over the network, nfs4 does not.
  const struct {
    const char* fs;
    unsigned major;
    const char* point;
    bool separate;
  } cases[] = {{"iso9660", 11, "/mnt/cdrom", true},     {"ext4", 7, "/mnt/image", true},
               {"fuse.sshfs", 0, "/home/u/remote", true}, {"fuse", 0, "/home/u/vault", true},
               {"vfat", 0, "/run/media/u/STICK", true},  {"btrfs", 0, "/media/u/backup", true},
               {"overlay", 0, "/", false},                {"nfs4", 0, "/net/home", false},
               {"tmpfs", 0, "/tmp", false}};
  for (const auto& c : cases) EXPECT_EQ(IsSeparateMedium(c.fs, c.major, 0, c.point), c.separate) << c.fs << " " << c.point;
  EXPECT_FALSE(OnSeparateMedium("/no/such/place"));
  EXPECT_FALSE(OnSeparateMedium("/proc/self"));
}

TEST(FileChecks, DriveTypesAndSlowSources) {
  struct Case {
    const char* fs;
    unsigned major;
    UINT type;
  };
  // This classification is independent of the one for separate media: fuse.sshfs is remote here
  // and separate there. The udf row shows that a disc is recognised with a major number other than
  // that of iso9660.
  const Case cases[] = {{"nfs4", 0, DRIVE_REMOTE}, {"cifs", 0, DRIVE_REMOTE}, {"fuse.sshfs", 0, DRIVE_REMOTE},
                        {"iso9660", 11, DRIVE_CDROM}, {"udf", 8, DRIVE_CDROM}, {"tmpfs", 0, DRIVE_RAMDISK},
                        {"proc", 0, DRIVE_UNKNOWN}};
  for (const Case& c : cases) EXPECT_EQ(ClassifyMount(c.fs, c.major, 0), c.type) << c.fs;
  EXPECT_EQ(GetDriveType("/no/such/place"), UINT(DRIVE_NO_ROOT_DIR));
  EXPECT_EQ(GetMountPointOf("/proc/self"), "/proc");
  // Some systems, containers among them, may not have a RAM disk at this path, so the check runs
  // only where there is one.
  if (GetDriveType("/dev/shm") == DRIVE_RAMDISK) {
    EXPECT_FALSE(IsSlowSourcePathWith("/dev/shm", TRUE)) << "a RAM disk is not slow";
  }
  EXPECT_FALSE(IsSlowSourcePathWith("", TRUE));
}

TEST(FileChecks, CurDirSaverRestores) {
  char before[4096];
  ASSERT_TRUE(getcwd(before, sizeof(before)));
  const std::string dir = MakeTempDir("cwd");
  {
    // The guard switches to the folder when constructed and back when destroyed; the inner block
    // exists to end its life before the directory is read again.
    CCurDirSaver saver(dir.c_str());
    char now[4096];
    ASSERT_TRUE(getcwd(now, sizeof(now)));
    char real[4096];
    // getcwd reports a path without links, so the temporary folder's path is resolved first.
    // Otherwise a linked temporary directory would fail the comparison.
    ASSERT_TRUE(realpath(dir.c_str(), real));
    EXPECT_STREQ(now, real);
  }
  char after[4096];
  ASSERT_TRUE(getcwd(after, sizeof(after)));
  EXPECT_STREQ(after, before);
}

}  // namespace

// While the copy runs, another user who may write the folder puts her FIFO, her folder or her link to the
// user's own file at the target's name: the finished copy replaces none of them and goes nowhere through
// them, and nothing is left beside the name.
TEST_F(CopyFixture, WhatAnotherUserPutsAtTheNameDuringTheCopyStays) {
  ASSERT_TRUE(WriteFile(dir + "/src", std::string(3 << 20, 'n')));
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  // The callback must convert to a plain function pointer, which a lambda with captures cannot do.
  // What it needs is therefore static and is set anew for each kind.
  static std::string target;
  static testsupport::Foreign kind;
  static std::unique_ptr<testsupport::ForeignTarget> hers;
  target = dir + "/out";
  for (testsupport::Foreign k : testsupport::kForeignKinds) {
    SCOPED_TRACE(testsupport::ForeignName(k));
    kind = k;
    // The callback acts only while this pointer is empty, so leaving the previous object in place
    // would skip the swap for the next kind.
    hers.reset();
    std::filesystem::remove_all(target);
    ASSERT_TRUE(WriteFile(target, "old"));
    const auto swap = [](int percent) {
      // The first call reports 0 and is passed over; the swap happens at 66, once data has been
      // copied, and only once.
      if (percent > 0 && !hers) {
        std::filesystem::remove(target);
        hers = std::make_unique<testsupport::ForeignTarget>(target, kind);
      }
      // Always lets the copy go on, so the failure expected below comes from what now stands at
      // the name and not from a stopped callback.
      return 1;
    };
    EXPECT_FALSE(CopyOrAppendFile((dir + "/src").c_str(), target.c_str(), 0, +swap));
    // Proves that the swap really took place; a copy that failed early would otherwise pass
    // without testing anything.
    ASSERT_TRUE(hers && hers->Made());
    EXPECT_EQ(hers->Fault(), "");
    std::vector<std::string> left = testsupport::FolderEntries(dir);
    // Folder entries come in no fixed order, so they are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"out", "src"}));
  }
  // Ends the last object within the test rather than at static destruction when the process exits.
  hers.reset();
}

// An append goes only into the file at the target's name: through another user's link, into her FIFO or her
// folder nothing is appended, and nothing is made beside them.
TEST_F(CopyFixture, AnAppendGoesThroughNothingAnotherUserLeftAtTheName) {
  ASSERT_TRUE(WriteFile(dir + "/src", "appended"));
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  for (UINT flags : {UINT(COPY_APPEND), UINT(COPY_APPEND_EXISTING)})
    for (testsupport::Foreign kind : testsupport::kForeignKinds) {
      SCOPED_TRACE(std::string(testsupport::ForeignName(kind)) + (flags == COPY_APPEND ? ", append" : ", existing"));
      const std::string target = dir + "/out";
      // Removes a link itself, not what it points to, so clearing the name cannot touch the file
      // behind it.
      std::filesystem::remove_all(target);
      // Here the foreign object is in place before the call starts, so the append meets it when it
      // first looks at the target.
      const testsupport::ForeignTarget hers(target, kind);
      ASSERT_TRUE(hers.Made());
      EXPECT_FALSE(CopyOrAppendFile((dir + "/src").c_str(), target.c_str(), flags, nullptr));
      EXPECT_EQ(hers.Fault(), "");
      std::filesystem::remove_all(target);
    }
}
