// A drive node the user may not open is named with its reason and, when access was refused, the group
// that may use it.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ResStrings.h"
#include "ScsiBus.h"
#include "TestEnv.h"
#include "UnopenedDriveText.h"

namespace {

TEST(UnopenedDrive, RefusedNodeNamesItsGroupOtherFailuresTheirReason) {
  // A node as drives come: readable by its group, not by the user.
  const std::string node = testsupport::MakeTempDir("dev") + "/sr0";
  ASSERT_TRUE(testsupport::WriteFile(node, ""));
  ASSERT_EQ(chmod(node.c_str(), 0660), 0);
  struct stat st {};
  ASSERT_EQ(stat(node.c_str(), &st), 0);
  const group* owner = getgrgid(st.st_gid);
  ASSERT_NE(owner, nullptr);
  const std::string groupName = owner->gr_name;

  const aspi::UnopenedDrive refused = aspi::DescribeUnopenedDrive(node, EACCES);
  EXPECT_EQ(refused.path, node);
  EXPECT_EQ(refused.group, groupName);
  SetResourceLanguage("en");
  EXPECT_EQ(UnopenedDriveText(refused), "The drive " + node + " could not be opened: " + std::strerror(EACCES) +
                                            "\nTo use it, join the group \"" + groupName + "\" and log in again.");

  // No group may read it: joining one does not help, so none is named; nor for other failures.
  ASSERT_EQ(chmod(node.c_str(), 0600), 0);
  EXPECT_EQ(aspi::DescribeUnopenedDrive(node, EACCES).group, "");
  ASSERT_EQ(chmod(node.c_str(), 0660), 0);
  const aspi::UnopenedDrive busy = aspi::DescribeUnopenedDrive(node, EBUSY);
  EXPECT_EQ(busy.group, "");
  EXPECT_EQ(UnopenedDriveText(busy), "The drive " + node + " could not be opened: " + std::strerror(EBUSY));
}

}  // namespace
