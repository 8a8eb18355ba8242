// The desktop's automount is switched off for a recording and back on afterwards, only where it was on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "DesktopAutomount.h"
#include "TestEnv.h"

namespace {

// A stand-in gsettings that keeps the value in a file and logs every call.
std::string FakeGsettings(const std::string& initial) {
  const std::string dir = testsupport::MakeTempDir("gs");
  testsupport::WriteFile(dir + "/value", initial + "\n");
  testsupport::WriteFile(dir + "/gsettings",
                         "#!/bin/sh\necho \"$@\" >> \"" + dir + "/calls\"\n"
                         "if [ \"$1\" = get ]; then cat \"" + dir + "/value\"; else echo \"$4\" > \"" + dir + "/value\"; fi\n");
  chmod((dir + "/gsettings").c_str(), 0755);
  setenv("PATH", (dir + ":" + std::getenv("PATH")).c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  return dir;
}

TEST(DesktopAutomountTest, HeldWhileRecordingAndRestored) {
  const std::string saved = std::getenv("PATH");
  const std::string dir = FakeGsettings("true");
  EXPECT_TRUE(sessmgr::HoldDesktopAutomount());
  EXPECT_EQ(testsupport::ReadFile(dir + "/value"), "false\n");
  sessmgr::RestoreDesktopAutomount();
  EXPECT_EQ(testsupport::ReadFile(dir + "/value"), "true\n");

  const std::string off = FakeGsettings("false");  // already off: left as it is
  EXPECT_FALSE(sessmgr::HoldDesktopAutomount());
  sessmgr::RestoreDesktopAutomount();
  EXPECT_EQ(testsupport::ReadFile(off + "/calls"), "get org.gnome.desktop.media-handling automount\n");

  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no session bus: nothing is asked
  const std::string none = FakeGsettings("true");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_FALSE(sessmgr::HoldDesktopAutomount());
  EXPECT_EQ(testsupport::ReadFile(none + "/calls"), "");
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
