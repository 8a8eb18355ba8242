// The desktop's automount is switched off for a recording and back on afterwards, only where it was on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "DesktopAutomount.h"
#include "ForeignFolder.h"
#include "RoleChild.h"
#include "TestEnv.h"

namespace {

// Holds automount off with the marker args[0] and reports 'H' (or '-' when it could not), then holds.
TESSARO_CHILD_ROLE(HoldsDesktopAutomount) {
  sessmgr::SetDesktopAutomountMarker(args.at(0));
  return ReportReadyAndHold(sessmgr::HoldDesktopAutomount() ? 'H' : '-');
}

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

// A program that ends while it holds automount off (a crash during a recording) leaves its marker; the next
// start switches automount on again and removes the marker, unless the marker's holder still runs.
TEST(DesktopAutomountTest, AHoldLeftByAnEndedProgramIsUndoneAtTheNextStart) {
  const std::string saved = std::getenv("PATH");
  const std::string dir = FakeGsettings("true");
  const std::string marker = testsupport::MakeTempDir("state") + "/tessaro/automount-held";
  sessmgr::SetDesktopAutomountMarker(marker);

  // A holder that is still running: its marker stays, and so does the hold.
  RoleChild holder("HoldsDesktopAutomount", {marker});
  const char held = holder.Ready();
  ASSERT_EQ(held, 'H');
  EXPECT_EQ(testsupport::ReadFile(dir + "/value"), "false\n");
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_FALSE(sessmgr::RecoverDesktopAutomount()) << "another running program holds it";
  EXPECT_EQ(testsupport::ReadFile(dir + "/value"), "false\n");

  holder.Kill();  // ends without restoring, as a crash would
  holder.Wait();
  EXPECT_TRUE(sessmgr::RecoverDesktopAutomount());
  EXPECT_EQ(testsupport::ReadFile(dir + "/value"), "true\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(sessmgr::RecoverDesktopAutomount()) << "nothing left to undo";

  // A hold restored in order leaves no marker behind.
  EXPECT_TRUE(sessmgr::HoldDesktopAutomount());
  EXPECT_TRUE(std::filesystem::exists(marker));
  sessmgr::RestoreDesktopAutomount();
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(testsupport::ReadFile(dir + "/value"), "true\n");
  sessmgr::SetDesktopAutomountMarker("");
  setenv("PATH", saved.c_str(), 1);
}

// The marker's folder is the user's own: a link, another user's folder or one the group may write at its
// name gets no marker.
TEST(DesktopAutomountTest, NoMarkerGoesIntoAFolderNotTheUsersOwn) {
  const std::string saved = std::getenv("PATH");
  FakeGsettings("true");
  for (testsupport::ForeignFolderKind kind : testsupport::kForeignFolderKinds) {
    SCOPED_TRACE(testsupport::ForeignFolderName(kind));
    const std::string folder = testsupport::MakeTempDir("state") + "/tessaro";
    const testsupport::ForeignFolder planted(folder, kind);
    ASSERT_TRUE(planted.Made());
    sessmgr::SetDesktopAutomountMarker(folder + "/automount-held");
    sessmgr::HoldDesktopAutomount();
    EXPECT_EQ(planted.Fault(), "");
    sessmgr::RestoreDesktopAutomount();
  }
  sessmgr::SetDesktopAutomountMarker("");
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
