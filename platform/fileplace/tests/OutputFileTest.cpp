#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>

#include "OutputFile.h"
#include "TestEnv.h"

namespace {

bool IsCharDevice(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace

// What stands at an output's name decides: a file is replaced whole, a link is replaced and what it names
// is left alone, a FIFO, device or folder is refused and stays what it was, with a message naming it.
TEST(OutputFile, WhatStandsAtTheNameDecides) {
  const std::string dir = testsupport::MakeTempDir("output");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/file", "old"));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/named", "named by the link"));
  ASSERT_EQ(::symlink((dir + "/named").c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0700), 0);
  // The test's own node of the null device, where one may be made (as root); the system's is never named.
  const bool device = ::mknod((dir + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  const struct {
    std::string target;
    const char* says;  // nullptr: written
  } cases[] = {{dir + "/missing", nullptr},          {dir + "/file", nullptr},
               {dir + "/link", nullptr},             {dir + "/fifo", "is a FIFO, not a file"},
               {dir + "/null", "is a device, not a file"}, {dir + "/folder", "Is a directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    if (c.target == dir + "/null" && !device) continue;
    std::string error;
    const bool written = fileplace::WriteOutput(c.target, [](std::FILE* f) { return std::fputs("new", f) >= 0; }, error);
    EXPECT_EQ(written, c.says == nullptr) << error;
    if (c.says) {
      EXPECT_NE(error.find(c.target + ": " + c.says), std::string::npos) << error;
    } else {
      struct stat st;
      ASSERT_EQ(::lstat(c.target.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(testsupport::ReadFile(c.target), "new");
    }
  }
  EXPECT_EQ(testsupport::ReadFile(dir + "/named"), "named by the link");
  struct stat st;
  ASSERT_EQ(::lstat((dir + "/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  if (device) {
    EXPECT_TRUE(IsCharDevice((dir + "/null").c_str()));
  }
  // Nothing is left beside any of them.
  EXPECT_EQ(testsupport::FolderEntries(dir).size(), device ? 7u : 6u);
}

// A write that fails, or a name that became a FIFO while the work file was written, leaves the old file
// and no work file.
TEST(OutputFile, FailureAndLateChangeReplaceNothing) {
  const std::string dir = testsupport::MakeTempDir("output");
  const std::string target = dir + "/image";
  ASSERT_TRUE(testsupport::WriteFile(target, "old"));
  std::string error;
  EXPECT_FALSE(fileplace::WriteOutput(target, [](std::FILE*) { return false; }, error));
  EXPECT_EQ(testsupport::ReadFile(target), "old");

  fileplace::OutputFile out(dir + "/late");
  ASSERT_TRUE(out.Begin());
  ASSERT_EQ(::write(out.Descriptor(), "x", 1), 1);
  ASSERT_EQ(::mkfifo((dir + "/late").c_str(), 0600), 0);
  errno = 0;
  EXPECT_FALSE(out.Commit());
  EXPECT_EQ(errno, ENOTSUP);
  struct stat st;
  ASSERT_EQ(::lstat((dir + "/late").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(testsupport::FolderEntries(dir).size(), 2u);
}
