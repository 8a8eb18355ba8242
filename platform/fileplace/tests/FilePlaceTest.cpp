#include <sys/stat.h>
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
