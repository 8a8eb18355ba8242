// The real program ended by SIGTERM or SIGINT closes as File → Exit does: the exit actions run, the
// temporary files are swept and the settings are saved.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "SettingsStore.h"
#include "TempFiles.h"
#include "TestEnv.h"

namespace {

pid_t StartTessaro() {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(TESSARO_BIN, TESSARO_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool WaitFile(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The exit status once the program ends within the time; -1 when it did not, 128 + n for signal n.
int WaitExit(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST(SignalClose, TermAndIntRunTheShutDownSteps) {
  for (int signal : {SIGTERM, SIGINT}) {
    testsupport::FreshConfig();
    const std::string dir = testsupport::MakeTempDir("signal");
    const std::string marker = dir + "/marker", leftover = dir + "/Q9leftover.tmp";
    // Exit action: runs at program start (every item does) and, with flag 1, at exit.
    const char* key = "Software\\Varnu\\Tessaro\\Scheduler\\mark";
    WriteRegistryString(HKEY_CURRENT_USER, key, "Type", "4");
    WriteRegistryString(HKEY_CURRENT_USER, key, "Command Line", "/usr/bin/touch");
    WriteRegistryString(HKEY_CURRENT_USER, key, "Parameter", marker.c_str());
    WriteRegistryString(HKEY_CURRENT_USER, key, "Flags", "1");
    // No New Project box at start: it is modal, and a signal waits until no modal window is open.
    WriteSettingBool("General", "Show New Box at Startup", FALSE);
    WriteSetting("ProfileSettings\\Tip", "StartUp", "1");  // no Tip of the Day either
    WriteSetting("General", "Initial Plugin", "RAW");  // a project without a first job: nothing to save
    // A temporary file of a run that ended without its sweep.
    ASSERT_TRUE(testsupport::WriteFile(leftover, "x"));
    WriteRegistryDWord(HKEY_CURRENT_USER, kTempFilesKey, leftover.c_str(), 0);

    pid_t pid = StartTessaro();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFile(marker, 30)) << "the program did not come up";
    ASSERT_EQ(unlink(marker.c_str()), 0);  // from now on the marker shows the exit actions
    kill(pid, signal);
    EXPECT_EQ(WaitExit(pid, 30), 0) << "signal " << signal;
    EXPECT_TRUE(WaitFile(marker, 10)) << "no exit actions after signal " << signal;
    EXPECT_NE(access(leftover.c_str(), F_OK), 0) << "no temporary-file sweep after signal " << signal;
    // The window's placement reaches the settings only through the orderly close.
    CString placement;
    ReadSetting("Appearance", "Main Frame", "", placement);
    EXPECT_NE(placement, "0,0,0,0") << "settings not saved after signal " << signal;
  }
}

}  // namespace
