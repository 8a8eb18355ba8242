#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

#include "FilePlace.h"
#include "TestEnv.h"

TEST(FilePlace, FolderOf) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/media/disc/LAYERLAP.EXE", "/media/disc"},
      {"/LAYERLAP.EXE", "/"},  // a file in the root: its folder is the root, not an empty name
      {"LAYERLAP.EXE", "."},
      {"sub/file", "sub"},
  };
  for (const auto& c : cases) EXPECT_EQ(fileplace::FolderOf(c.path), c.folder) << c.path;
}

TEST(FilePlace, CreateBesideMakesNewFilesNextToTheTarget) {
  const std::string target = testsupport::MakeTempDir("place") + "/out.iso";
  std::string first, second;
  const int a = fileplace::CreateBeside(target, first);
  const int b = fileplace::CreateBeside(target, second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(fileplace::FolderOf(first), fileplace::FolderOf(target));
  EXPECT_EQ(first.rfind(target + ".~", 0), 0u) << first;
  struct stat st {};
  ASSERT_EQ(::fstat(a, &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(::access(target.c_str(), F_OK), -1) << "the target itself is not made";
  ::close(a);
  ::close(b);

  std::string work;
  EXPECT_EQ(fileplace::CreateBeside(target + "/missing/x", work), -1);
  EXPECT_EQ(errno, ENOENT);
}

// A rename replaces whatever stands at the target: only a missing name, a regular file or a link (the link
// itself, not what it names) may be replaced; a folder, FIFO or device is refused before anything is written.
TEST(FilePlace, OnlyFilesAndLinksAreReplaced) {
  const std::string dir = testsupport::MakeTempDir("replace");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/file", "x"));
  ASSERT_EQ(::symlink("/dev/null", (dir + "/link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0700), 0);
  const struct {
    const char* name;
    int error;  // 0: may be replaced
  } cases[] = {{"missing", 0}, {"file", 0}, {"link", 0}, {"fifo", ENOTSUP}, {"folder", EISDIR}};
  for (const auto& c : cases) {
    const std::string target = dir + "/" + c.name;
    errno = 0;
    EXPECT_EQ(fileplace::MayReplace(target), c.error == 0) << c.name;
    std::string work;
    const int fd = fileplace::CreateBeside(target, work);
    EXPECT_EQ(fd >= 0, c.error == 0) << c.name;
    if (fd >= 0) {
      ::close(fd);
      ::unlink(work.c_str());
    } else {
      EXPECT_EQ(errno, c.error) << c.name;
    }
  }
  // A character device, as /dev/null is, when this user may make one.
  if (::mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    EXPECT_FALSE(fileplace::MayReplace(dir + "/null"));
    EXPECT_EQ(errno, ENOTSUP);
  }
}
