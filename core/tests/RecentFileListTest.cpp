// The recently used files kept in the profile: fewer entries than places save without a complaint.
#include <gtest/gtest.h>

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

}  // namespace
