#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "NotedFile.h"
#include "TestEnv.h"

// A path is refused where a link on it belongs to another user (not root) and lies in a folder someone but
// the user and root may write; the user's own and root's links, and links in folders only root writes, are
// followed.
TEST(NotedFile, APathThroughAnotherUsersLinkInAFolderOthersMayWriteIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root";
  const std::string dir = testsupport::MakeTempDir();
  ASSERT_TRUE(testsupport::WriteFile(dir + "/file", "data"));
  ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/real/inside", "data"));
  struct Folder {
    const char* name;
    mode_t mode;
    uid_t owner;
  };
  // A folder of another owner counts as one she may write even with its write bits off: she may set them again.
  for (const Folder& f : {Folder{"group", 0775, 0}, Folder{"theirs", 0755, 65534}, Folder{"roots", 0755, 0},
                          Folder{"sticky", 01777, 0}, Folder{"readonly", 0555, 65534}}) {
    const std::string folder = dir + "/" + f.name;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), f.owner, f.owner), 0);
    ASSERT_EQ(chmod(folder.c_str(), f.mode), 0);
    for (const char* link : {"mine", "others", "rootfolder"}) {
      const std::string at = folder + "/" + link;
      ASSERT_EQ(symlink(std::string(link) == std::string("rootfolder") ? "../real" : "../file", at.c_str()), 0);
      if (std::string(link) != "mine") {
        ASSERT_EQ(lchown(at.c_str(), 65534, 65534), 0);
      }
    }
  }
  ASSERT_EQ(symlink("group/others", (dir + "/mine-to-others").c_str()), 0);
  struct Case {
    std::string path;
    bool refused;
  } cases[] = {
      {dir + "/group/mine", false},          {dir + "/group/others", true},
      {dir + "/theirs/mine", false},         {dir + "/theirs/others", true},
      {dir + "/roots/others", false},        {dir + "/sticky/others", true},
      {dir + "/readonly/mine", false},       {dir + "/readonly/others", true},
      {dir + "/group/rootfolder/inside", true},  // a folder of the path
      {dir + "/mine-to-others", true},           // reached through the user's own link
      {dir + "/group/../file", false},       {dir + "/missing/others", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ThroughOthersLink(c.path), c.refused) << c.path;
  // The refusal names the link and its owner; the opening refuses what the check refuses.
  RefusedLink link;
  EXPECT_TRUE(ThroughOthersLink(dir + "/mine-to-others", &link));
  EXPECT_EQ(link.path, dir + "/group/others");
  EXPECT_EQ(link.owner, 65534u);
  struct stat st {};
  OpenRefusal why = OpenRefusal::None;
  EXPECT_EQ(OpenSourceFile(dir + "/group/rootfolder/inside", O_RDONLY, FileKind::Regular, &st, &why), -1);
  EXPECT_EQ(errno, ELOOP);
  const int fd = OpenSourceFile(dir + "/theirs/mine", O_RDONLY, FileKind::Regular, &st, &why);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

namespace {

// The other user's folder in a group folder, and her link, of the same name's place, to the user's private
// folder: each holds "key" of the same size.
struct SwappedFolder {
  std::string shared, path;
  explicit SwappedFolder(const std::string& dir) : shared(dir + "/shared"), path(dir + "/shared/team/key") {
    EXPECT_EQ(mkdir((dir + "/home").c_str(), 0700), 0);
    EXPECT_TRUE(testsupport::WriteFile(dir + "/home/key", "SECRET-OF-THE-USER"));
    EXPECT_EQ(mkdir(shared.c_str(), 0775), 0);
    EXPECT_EQ(chown(shared.c_str(), 65534, 65534), 0);
    EXPECT_EQ(mkdir((shared + "/team").c_str(), 0755), 0);
    EXPECT_TRUE(testsupport::WriteFile(shared + "/team/key", "DUMMY-OF-THE-OTHER"));
    EXPECT_EQ(symlink((dir + "/home").c_str(), (shared + "/flip").c_str()), 0);
    EXPECT_EQ(lchown((shared + "/flip").c_str(), 65534, 65534), 0);
  }
  // The folder and the link change places in one step.
  bool Flip() const {
    return renameat2(AT_FDCWD, (shared + "/team").c_str(), AT_FDCWD, (shared + "/flip").c_str(),
                     RENAME_EXCHANGE) == 0;
  }
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  return text;
}

}  // namespace

// A file opened through the other user's link, checked after she turned the link back into her folder: the
// check decides on what the path leads to now, opened, and on the descriptor, so it is not taken (it was,
// when the path was only walked again).
TEST(NotedFile, AFileOpenedThroughALinkSinceTurnedBackIsNotTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root";
  const std::string dir = testsupport::MakeTempDir();
  const SwappedFolder swapped(dir);
  ASSERT_TRUE(swapped.Flip());
  const NotedFile noted = NoteFile(swapped.path);  // a project read while the link stood there
  const int fd = open(swapped.path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(swapped.Flip());
  EXPECT_NE(CheckOpenedSource(fd, swapped.path, noted), SourceCheck::kAsNoted);
  close(fd);
}

// While the other user turns her folder into a link to the user's private folder and back (a second thread,
// a bounded number of times), every opening of the noted file either reads her file or is refused: never a
// byte of the user's. Whatever was noted (her file, or the user's while the link stood).
TEST(NotedFile, AFolderFlippingToALinkNeverLetsAPrivateByteThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root";
  const std::string dir = testsupport::MakeTempDir();
  const SwappedFolder swapped(dir);
  const NotedFile hers = NoteFile(swapped.path);
  ASSERT_TRUE(swapped.Flip());
  const NotedFile users = NoteFile(swapped.path);
  ASSERT_TRUE(swapped.Flip());
  ASSERT_NE(hers.inode, users.inode);
  constexpr int kFlips = 4000;  // an even number: the folder ends as it began
  std::atomic<int> flips{0};
  std::atomic<bool> started{false}, done{false};
  std::thread other([&] {
    while (!started.load()) std::this_thread::yield();
    for (int i = 0; i < kFlips && swapped.Flip(); ++i) flips.store(i + 1);
    done.store(true);
  });
  int opened = 0, refusedLink = 0, leaked = 0;
  started.store(true);
  for (bool last = false; !last;) {
    last = done.load();  // one more round after the flips ended
    for (const NotedFile* noted : {&hers, &users}) {
      SourceCheck check = SourceCheck::kAsNoted;
      RefusedLink link;
      const int fd = OpenNotedFile(swapped.path, *noted, nullptr, &check, &link);
      if (fd >= 0) {
        ++opened;
        if (ReadAll(fd).find("SECRET") != std::string::npos) ++leaked;
        close(fd);
      } else if (check == SourceCheck::kThroughOthersLink) {
        ++refusedLink;
        EXPECT_EQ(link.path, swapped.shared + "/team");
        EXPECT_EQ(link.owner, 65534u);
      }
    }
  }
  other.join();
  EXPECT_EQ(leaked, 0) << "openings: " << opened << ", refused at the link: " << refusedLink;
  EXPECT_EQ(flips.load(), kFlips) << "the other user's flips failed";
}

// Noting a path takes what the path reaches as a source is reached: through the other user's link nothing is
// noted (so nothing of the user's is taken for the noted file), and the place is the one the opened file has.
TEST(NotedFile, NotingFollowsNoLinkOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user need root";
  const std::string dir = testsupport::MakeTempDir();
  const SwappedFolder swapped(dir);
  const NotedFile hers = NoteFile(swapped.path);
  EXPECT_NE(hers.inode, 0u);
  char* shared = realpath(swapped.shared.c_str(), nullptr);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(hers.place, std::string(shared) + "/team/key");
  free(shared);
  ASSERT_TRUE(swapped.Flip());
  const NotedFile through = NoteFile(swapped.path);
  EXPECT_EQ(through.inode, 0u) << "noted through her link";
  EXPECT_EQ(through.place, "");
  ASSERT_TRUE(swapped.Flip());
}

// A file in the noted one's place is taken when it was saved there since the noting (the user's editor), not
// when an older file was moved there; the noted file itself always.
TEST(NotedFile, AFileInTheNotedPlaceIsTakenOnlyWhenSavedSince) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string path = dir + "/report.txt";
  ASSERT_TRUE(testsupport::WriteFile(path, "first"));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/diary.txt", "older"));
  const struct timespec lastYear[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/diary.txt").c_str(), lastYear, 0), 0);
  const NotedFile noted = NoteFile(path);
  ASSERT_NE(noted.inode, 0u);
  const auto check = [&] {
    SourceCheck result = SourceCheck::kAsNoted;
    const int fd = OpenNotedFile(path, noted, nullptr, &result);
    if (fd >= 0) close(fd);
    return result;
  };
  EXPECT_EQ(check(), SourceCheck::kAsNoted);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/.report.new", "second"));
  ASSERT_EQ(rename((dir + "/.report.new").c_str(), path.c_str()), 0);
  EXPECT_EQ(check(), SourceCheck::kAsNoted);
  ASSERT_EQ(rename((dir + "/diary.txt").c_str(), path.c_str()), 0);
  EXPECT_EQ(check(), SourceCheck::kReplaced);
}
