#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  for (const Folder& f : {Folder{"group", 0775, 0}, Folder{"theirs", 0755, 65534}, Folder{"roots", 0755, 0},
                          Folder{"sticky", 01777, 0}}) {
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
      {dir + "/group/rootfolder/inside", true},  // a folder of the path
      {dir + "/mine-to-others", true},           // reached through the user's own link
      {dir + "/group/../file", false},       {dir + "/missing/others", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ThroughOthersLink(c.path), c.refused) << c.path;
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
