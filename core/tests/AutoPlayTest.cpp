// The AutoPlay switch: the CD-ROM bit of "NoDriveTypeAutoRun" is set at start and restored at exit.
#include <gtest/gtest.h>

#include "AutoPlay.h"
#include "TestEnv.h"
#include "registry.h"

namespace {

const char kPolicies[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";

TEST(AutoPlayTest, SwitchedOffAtStartAndRestoredAtExit) {
  testsupport::FreshConfig();
  registry::Value value{REG_BINARY, {0x91, 0, 0, 0}};
  ASSERT_TRUE(registry::WriteValue(HKEY_CURRENT_USER, kPolicies, "NoDriveTypeAutoRun", value));
  const DWORD saved = SetAutoPlay(0x0F);
  EXPECT_EQ(saved, 0x04u);  // read, CD-ROM bit clear; the machine-wide verb is not writable here
  registry::Value now;
  ASSERT_TRUE(registry::ReadValue(HKEY_CURRENT_USER, kPolicies, "NoDriveTypeAutoRun", now));
  EXPECT_EQ(now.data[0], 0xB1);
  EXPECT_EQ(SetAutoPlay(saved), 0x0Cu);
  ASSERT_TRUE(registry::ReadValue(HKEY_CURRENT_USER, kPolicies, "NoDriveTypeAutoRun", now));
  EXPECT_EQ(now.data[0], 0x91);
}

TEST(AutoPlayTest, AMissingValueIsNotCreated) {
  testsupport::FreshConfig();
  ASSERT_TRUE(registry::WriteValue(HKEY_CURRENT_USER, kPolicies, "Other", {REG_DWORD, {1, 0, 0, 0}}));
  EXPECT_EQ(SetAutoPlay(0x0F), 0u);
  registry::Value none;
  EXPECT_FALSE(registry::ReadValue(HKEY_CURRENT_USER, kPolicies, "NoDriveTypeAutoRun", none));
}

}  // namespace
