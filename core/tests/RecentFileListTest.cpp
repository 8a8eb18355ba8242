// The recently used files kept in the profile: fewer entries than places save without a complaint.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "RecentFileList.h"
#include "SettingsStore.h"
#include "TestEnv.h"

namespace {

TEST(RecentFileList, ShortListSavesAndClearsTheEmptyPlaces) {
  testsupport::FreshConfig();
  CRecentFileList list;
  list.Add("/home/user/b.CPJ");
  list.Add("/home/user/a.CPJ");
  testing::internal::CaptureStderr();
  list.Save();  // File3 and File4 never existed
  list.Remove(1);
  list.Save();  // File2 goes
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  CRecentFileList read;
  read.Load();
  EXPECT_EQ(read.Entries(), std::vector<std::string>{"/home/user/a.CPJ"});
  EXPECT_TRUE(WriteSetting("Never Made", nullptr, nullptr)) << "a missing section is already deleted";
}

// A file named relative to the current folder (on the command line, say) is kept by its whole path.
TEST(RecentFileList, RelativeNamesAreKeptWhole) {
  testsupport::FreshConfig();
  char whole[4096], here[4096];
  ASSERT_NE(realpath(testsupport::MakeTempDir("recent").c_str(), whole), nullptr);  // as the current folder reads
  const std::string dir = whole;
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  CRecentFileList list;
  list.Add("Mein Abbild.q9d");
  list.Add("./sub/../b.CPJ");
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{dir + "/b.CPJ", dir + "/Mein Abbild.q9d"}));
}

}  // namespace
