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
  EXPECT_EQ(errno, ESTALE);
  struct stat st;
  ASSERT_EQ(::lstat((dir + "/late").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(testsupport::FolderEntries(dir).size(), 2u);
}

// The rename happens only while the name holds what was looked at and the work file is the one written:
// a file, link or work file put in their places during the write stays, nothing is replaced, and the
// message says why.
TEST(OutputFile, NameChangedDuringTheWriteIsNotReplaced) {
  const std::string dir = testsupport::MakeTempDir("output");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/theirs", "theirs"));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/private", "private"));
  enum Change { kFileSwapped, kLinkRetargeted, kLinkPutAtMissing, kWorkFileSwapped };
  for (const Change change : {kFileSwapped, kLinkRetargeted, kLinkPutAtMissing, kWorkFileSwapped}) {
    SCOPED_TRACE(int(change));
    const std::string target = dir + "/out" + std::to_string(int(change));
    if (change == kFileSwapped || change == kWorkFileSwapped) {
      ASSERT_TRUE(testsupport::WriteFile(target, "old"));
    }
    if (change == kLinkRetargeted) {
      ASSERT_EQ(::symlink("theirs", target.c_str()), 0);
    }
    fileplace::OutputFile out(target);
    ASSERT_TRUE(out.Begin());
    ASSERT_EQ(::write(out.Descriptor(), "new", 3), 3);
    std::string kept;
    switch (change) {
      case kFileSwapped:
        ASSERT_EQ(::rename((dir + "/theirs").c_str(), target.c_str()), 0);
        ASSERT_TRUE(testsupport::WriteFile(dir + "/theirs", "theirs"));
        kept = "theirs";
        break;
      case kLinkRetargeted:
      case kLinkPutAtMissing:
        ::unlink(target.c_str());
        ASSERT_EQ(::symlink("private", target.c_str()), 0);
        kept = "private";
        break;
      case kWorkFileSwapped:
        ASSERT_TRUE(testsupport::WriteFile(dir + "/swap", "swapped in"));
        ASSERT_EQ(::rename((dir + "/swap").c_str(), out.WorkPath().c_str()), 0);
        kept = "old";
        break;
    }
    errno = 0;
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(errno, ESTALE);
    EXPECT_EQ(testsupport::ReadFile(target), kept);
    EXPECT_NE(fileplace::OutputError(target, ESTALE).find(target + ": was changed"), std::string::npos);
  }
  EXPECT_EQ(testsupport::ReadFile(dir + "/private"), "private");
  // No work file is left behind.
  EXPECT_EQ(testsupport::FolderEntries(dir).size(), 6u);
}

// The folder opened at the start is the one written: a link put at the folder's name meanwhile is not
// followed by the rename.
TEST(OutputFile, FolderSwappedForALinkGetsNothing) {
  const std::string dir = testsupport::MakeTempDir("output");
  ASSERT_EQ(::mkdir((dir + "/share").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir + "/private").c_str(), 0700), 0);
  fileplace::OutputFile out(dir + "/share/image");
  ASSERT_TRUE(out.Begin());
  ASSERT_EQ(::write(out.Descriptor(), "new", 3), 3);
  ASSERT_EQ(::rename((dir + "/share").c_str(), (dir + "/moved").c_str()), 0);
  ASSERT_EQ(::symlink("private", (dir + "/share").c_str()), 0);
  ASSERT_TRUE(out.Commit());
  EXPECT_TRUE(testsupport::FolderEntries(dir + "/private").empty());
  EXPECT_EQ(testsupport::ReadFile(dir + "/moved/image"), "new");
}

// A writer may read back what it wrote before the file is put in place.
TEST(OutputFile, WriterReadsBackWhatItWrote) {
  const std::string dir = testsupport::MakeTempDir("output");
  std::string error;
  ASSERT_TRUE(fileplace::WriteOutput(dir + "/copy", [](std::FILE* f) {
    char back[8] = {};
    return std::fputs("volume", f) >= 0 && std::fseek(f, 0, SEEK_SET) == 0 && std::fread(back, 1, 3, f) == 3 &&
           std::string(back) == "vol" && std::fseek(f, 0, SEEK_END) == 0 && std::fputs("!", f) >= 0;
  }, error)) << error;
  EXPECT_EQ(testsupport::ReadFile(dir + "/copy"), "volume!");
}
