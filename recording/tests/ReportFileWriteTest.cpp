// A report is written whole beside the name the user picked and renamed over it: a link there is replaced
// (the file it pointed at keeps its text), a FIFO is refused and stays a FIFO, and no work file is left.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ReportFileWrite.h"
#include "TestEnv.h"

namespace {

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReportFileWrite, ReplacesALinkRefusesAFifoAndLeavesNoWorkFile) {
  const std::string dir = testsupport::MakeTempDir("report");
  const std::string victim = testsupport::MakeTempDir("home") + "/notes.txt";
  ASSERT_TRUE(testsupport::WriteFile(victim, "the user's own notes"));
  const std::string link = dir + "/linked.log", fifo = dir + "/pipe.log", plain = dir + "/new.log";
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  CString failure;
  EXPECT_TRUE(WriteReportFile(plain, "report text", &failure)) << failure;
  EXPECT_EQ(testsupport::ReadFile(plain), "report text");

  EXPECT_TRUE(WriteReportFile(link, "report text", &failure)) << failure;
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was followed instead of replaced";
  EXPECT_EQ(testsupport::ReadFile(link), "report text");
  EXPECT_EQ(testsupport::ReadFile(victim), "the user's own notes");

  failure.clear();
  EXPECT_FALSE(WriteReportFile(fifo, "report text", &failure));
  EXPECT_FALSE(failure.empty());
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced by a plain file";

  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"linked.log", "new.log", "pipe.log"}));
}

}  // namespace
