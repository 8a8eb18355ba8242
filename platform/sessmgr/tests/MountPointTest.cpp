// Drive roots: the mount point of a drive's device, read from the mount table.
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "sessmgr.h"

namespace {

TEST(MountPointTest, FoundByDeviceWithEscapesDecoded) {
  const std::string table = testsupport::MakeTempDir("mnt") + "/mountinfo";
  ASSERT_TRUE(testsupport::WriteFile(table,
                                     "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                     "95 22 11:0 / /media/user/MY\\040DISC ro,nosuid shared:50 - iso9660 /dev/sr0 ro\n"));
  EXPECT_EQ(sessmgr::MountPointOf("/dev/sr0", table), "/media/user/MY DISC");
  EXPECT_EQ(sessmgr::MountPointOf("/dev/sr1", table), "");
}

}  // namespace
