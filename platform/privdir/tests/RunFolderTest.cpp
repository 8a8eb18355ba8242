// The run folders of a process in a folder others may write: reached through their descriptor whatever is
// put at their name, removed only while their name still leads to them, and gone when the process that made
// them ends.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "ChildProcess.h"
#include "ChildRoles.h"
#include "RunFolder.h"
#include "TestEnv.h"

using testsupport::FolderEntries;
using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(RunFolder, ASwappedFolderGetsNothingOfOursAndStays) {
  const std::string shared = testsupport::MakeTempDir("shared");
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  privdir::RunFolder folder;
  ASSERT_TRUE(folder.Make(shared, "run-"));
  struct stat st {};
  ASSERT_EQ(lstat(folder.Real().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(folder.Real().rfind(shared + "/run-", 0), 0u);

  // Someone renames it away and puts a folder of hers at its name.
  const std::string aside = shared + "/aside";
  ASSERT_EQ(rename(folder.Real().c_str(), aside.c_str()), 0);
  ASSERT_EQ(mkdir(folder.Real().c_str(), 0777), 0);
  ASSERT_TRUE(WriteFile(folder.Real() + "/hers.txt", "hers"));
  ASSERT_TRUE(WriteFile(folder.Name() + "ours.txt", "ours"));
  EXPECT_EQ(ReadFile(aside + "/ours.txt"), "ours");
  folder.Drop();
  EXPECT_EQ(FolderEntries(folder.Real()), std::vector<std::string>{"hers.txt"}) << "her folder is left alone";
  EXPECT_TRUE(FolderEntries(aside).empty()) << "ours is emptied through its descriptor";
}

namespace {

// Makes a run folder of its own in args[0], writes a file into it and exits.
TESSARO_CHILD_ROLE(MakesItsOwnRunFolder) {
  const std::string own = privdir::ProcessRunFolder(args.at(0), "child-");
  return own.empty() || !WriteFile(own + "f", "x") ? 1 : 0;
}

}  // namespace

TEST(RunFolder, OneAProcessEachNameLeadsBackAndItGoesWithTheProcess) {
  const std::string shared = testsupport::MakeTempDir("shared");
  const std::string name = privdir::ProcessRunFolder(shared + "/", "proc-");
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(privdir::ProcessRunFolder(shared, "proc-"), name) << "one folder a process";
  EXPECT_EQ(privdir::ProcessRunFolder(name, "proc-"), name) << "a run folder is its own";
  EXPECT_EQ(privdir::KnownRunFolder(shared), name);
  const std::vector<std::string> made = FolderEntries(shared);
  ASSERT_EQ(made.size(), 1u);
  const std::string real = shared + "/" + made[0];
  EXPECT_EQ(privdir::ShownRunNames("see " + name + "x.txt"), "see " + real + "/x.txt");
  EXPECT_EQ(privdir::RealRunName(name + "x.txt"), real + "/x.txt");
  EXPECT_EQ(privdir::OpenedRunName(real + "/x.txt"), name + "x.txt");

  // Another process that made its own folder takes it along when it exits, and leaves ours.
  const std::string childPlace = testsupport::MakeTempDir("child");
  testsupport::ChildProcess child;
  ASSERT_TRUE(child.Start(testsupport::ChildRoleArgv("MakesItsOwnRunFolder", {childPlace})));
  EXPECT_EQ(child.Wait(std::chrono::minutes(1)), 0);
  EXPECT_EQ(FolderEntries(shared), made);
  EXPECT_TRUE(FolderEntries(childPlace).empty()) << "the child's own folder went when it exited";

  privdir::DropRunFolders();
  EXPECT_TRUE(FolderEntries(shared).empty());
  EXPECT_EQ(privdir::KnownRunFolder(shared), "");
}
