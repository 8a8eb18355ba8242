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
#include "SingleInstance.h"
#include "TempFiles.h"
#include "TestEnv.h"
#include "ipc.h"

namespace {

pid_t StartTessaro(const std::string& argument = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argument.empty())
      execl(TESSARO_BIN, TESSARO_BIN, static_cast<char*>(nullptr));
    else
      execl(TESSARO_BIN, TESSARO_BIN, argument.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The program serves its activation endpoint just before the start's New Project box or open.
bool WaitServing(int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (ipc::EndpointExists(kMainWindowEndpoint)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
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

// A modal window does not hold the close: the New Project box at start, and the save question of a
// changed project, which is not asked at all. The program ends within seconds and writes nothing.
TEST(SignalClose, ModalWindowsEndAsCancelAndNothingIsAsked) {
  struct Case {
    const char* what;
    bool template_;  // start with a project template: its jobs leave the project changed
  } cases[] = {{"New Project box at start", false}, {"changed project", true}};
  for (const Case& c : cases) {
    testsupport::FreshConfig();
    WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
    std::string argument;
    if (c.template_) {
      argument = testsupport::MakeTempDir("signal") + "/changed.cpt";
      ASSERT_TRUE(testsupport::WriteFile(argument, "[Tessaro Project]\r\nJob1=ISO9660 0\r\n"));
    }
    const std::string before = c.template_ ? testsupport::ReadFile(argument) : std::string();
    pid_t pid = StartTessaro(argument);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitServing(30)) << c.what << ": the program did not come up";
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid, 20), 0) << c.what;
    if (c.template_) {
      EXPECT_EQ(testsupport::ReadFile(argument), before) << "the template was written";
    }
  }
}

}  // namespace
