// The plug-in's temporary work in a "Temporary Files" folder that another user may write (no sticky bit):
// whatever she renames away and puts in place of the private folder, nothing of ours goes into what she put
// there, and the user is shown where the files really are.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "BuildFolder.h"
#include "DiscSinks.h"
#include "ForeignFolder.h"
#include "ScriptFile.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "VcdModule.h"
#include "VcdSource.h"
#include "WorkFolder.h"
#include "inifile.h"
#include "q9prof.h"

namespace {

using namespace vidora;
using vcdauthor::StagedFile;

std::vector<std::string> Entries(const std::string& folder) { return testsupport::FolderEntries(folder); }

class WorkFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::FreshConfig();
    ASSERT_EQ(chmod(shared_.c_str(), 0777), 0);
    ASSERT_TRUE(testsupport::WriteFile(victim_, "secret"));
    Q9_WriteRegistryString("Directories", "Temporary Files", shared_.c_str(), 1);
  }
  void TearDown() override { SetMessageHandler(nullptr); }
  std::string shared_ = testsupport::MakeTempDir("vidorashared");
  std::string victim_ = testsupport::MakeTempDir("home") + "/secret.txt";
};

TEST_F(WorkFolder, ASwappedFolderGetsNothingOfOurs) {
  const std::string folder = ConversionFolder("");
  ASSERT_FALSE(folder.empty());
  const std::vector<std::string> made = Entries(shared_);
  ASSERT_EQ(made.size(), 1u);
  const std::string real = shared_ + "/" + made[0];
  struct stat st {};
  ASSERT_EQ(lstat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ShownWorkNames(folder), real + "/");
  EXPECT_EQ(PrivateWorkFolder(shared_ + "/"), folder) << "one folder a run";
  EXPECT_EQ(PrivateWorkFolder(folder), folder) << "a private folder is its own";

  // She renames the folder away and puts one of hers at its name, with a link to the user's file at the
  // name a conversion is proposed under.
  const std::string aside = shared_ + "/aside";
  ASSERT_EQ(rename(real.c_str(), aside.c_str()), 0);
  ASSERT_EQ(mkdir(real.c_str(), 0777), 0);
  ASSERT_EQ(symlink(victim_.c_str(), (real + "/clip.mpg").c_str()), 0);

  // A conversion, the authoring script and a staged track image still go into the private folder.
  const std::string output = ProposeOutputName("/videos/clip.avi", ConversionFolder(""), false);
  EXPECT_EQ(ShownWorkNames(output), real + "/clip.mpg");
  EXPECT_EQ(OpenedWorkName(real + "/clip.mpg"), output) << "a name given back is reached through the descriptor";
  std::ofstream(output) << "converted";
  const std::string work = PrivateWorkFolder(shared_);
  EXPECT_EQ(work, folder);
  std::string readBack, error, run;
  ASSERT_TRUE(WriteScriptFile(work, "script", readBack, error)) << error;
  EXPECT_EQ(readBack, "script");
  ASSERT_TRUE(MakeRunFolder(work, run, error)) << error;
  {
    StagedFile staged;
    ASSERT_TRUE(staged.Open(run + "/VCD_track_2.raw", error)) << error;
    ASSERT_TRUE(staged.Write("raw", 3, error)) << error;
    ASSERT_TRUE(staged.Commit(error)) << error;
  }
  const std::string runName = run.substr(run.rfind('/') + 1);
  EXPECT_EQ(testsupport::ReadFile(aside + "/" + runName + "/VCD_track_2.raw"), "raw");
  EXPECT_EQ(testsupport::ReadFile(aside + "/clip.mpg"), "converted");
  EXPECT_EQ(Entries(real), std::vector<std::string>{"clip.mpg"}) << "only her link is in her folder";
  EXPECT_EQ(testsupport::ReadFile(victim_), "secret");

  // A message names the file by its real place.
  std::string shown;
  SetMessageHandler([&](const std::string& text, UINT) {
    shown = text;
    return IDOK;
  });
  ShowMessage("Cannot read " + run + "/VCD_track_2.raw", MB_OK);
  EXPECT_EQ(shown, "Cannot read " + real + "/" + runName + "/VCD_track_2.raw");
  DropRunFolder(run);
  EXPECT_EQ(Entries(aside), std::vector<std::string>{"clip.mpg"});
}

// The cache keeps a conversion in the private folder by its real name and finds it through the descriptor;
// one in the private folder of another run went with that run, whatever stands at its name now.
TEST_F(WorkFolder, CacheFindsOnlyThisRunsConversions) {
  const std::string sources = testsupport::MakeTempDir("sources");
  std::ofstream(sources + "/a.avi") << "a";
  CVcdInstance t;
  t.videoType = video::kAvi;
  t.source = sources + "/a.avi";
  const std::string output = ConversionFolder("") + "a.mpg";
  std::ofstream(output) << "converted";
  StoreConversion(t, false, output);
  EXPECT_EQ(CachedConversion(t, false), output);
  char stored[1024] = {};
  GetPrivateProfileString("VideoCD_PAL", t.source.c_str(), "", stored, sizeof stored,
                          (UserConfigFolder() + "/ZEB_Video.ini").c_str());
  EXPECT_NE(std::string(stored).find("," + ShownWorkNames(output)), std::string::npos) << stored;

  const std::string ended = shared_ + "/vidora-abc123";
  ASSERT_EQ(mkdir(ended.c_str(), 0777), 0);
  std::ofstream(ended + "/a.mpg") << "planted";
  const std::string value = FileStamp(t.source) + "," + FileStamp(ended + "/a.mpg") + "," + ended + "/a.mpg";
  ASSERT_TRUE(WritePrivateProfileString("VideoCD_PAL", t.source.c_str(), value.c_str(),
                                        (UserConfigFolder() + "/ZEB_Video.ini").c_str()));
  EXPECT_EQ(CachedConversion(t, false), "");
}

}  // namespace

namespace {

// The cache goes into the user's own settings folder only: what stands at its name otherwise is left alone.
TEST_F(WorkFolder, TheCacheGoesIntoTheUsersOwnSettingsFolderOnly) {
  const std::string sources = testsupport::MakeTempDir("sources");
  std::ofstream(sources + "/a.avi") << "a";
  CVcdInstance t;
  t.videoType = video::kAvi;
  t.source = sources + "/a.avi";
  const std::string output = ConversionFolder("") + "a.mpg";
  std::ofstream(output) << "converted";
  for (testsupport::ForeignFolderKind kind : testsupport::kForeignFolderKinds) {
    SCOPED_TRACE(testsupport::ForeignFolderName(kind));
    testsupport::ScopedEnv env("XDG_CONFIG_HOME", testsupport::MakeTempDir("config"));
    const testsupport::ForeignFolder planted(UserConfigBase() + "/varnu", kind);
    ASSERT_TRUE(planted.Made());
    StoreConversion(t, false, output);
    EXPECT_EQ(planted.Fault(), "");
  }
}

}  // namespace
