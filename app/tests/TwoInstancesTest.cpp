// The real program, started twice: the second start brings the first to the front and ends at once;
// with "Multi Instance" on, both run.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "SettingsStore.h"
#include "SingleInstance.h"
#include "ipc.h"

namespace {

// No modal box at start (New Project, Tip of the Day): a signal waits until no modal window is open.
void NoBoxesAtStart() {
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "RAW");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
}

pid_t StartTessaro() {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(TESSARO_BIN, TESSARO_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Exit status of pid once it ends within the time, else -1.
int WaitExit(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

bool WaitServing(int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (ipc::EndpointExists(kMainWindowEndpoint)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  if (WaitExit(pid, 10) == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

TEST(TwoInstances, SecondStartEndsAtOnce) {
  NoBoxesAtStart();
  pid_t first = StartTessaro();
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitServing(30)) << "the first instance did not come up";
  pid_t second = StartTessaro();
  EXPECT_EQ(WaitExit(second, 20), 0);
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first instance ended";
  Stop(first);
}

TEST(TwoInstances, MultiInstanceRunsBoth) {
  WriteSettingBool("General", "Multi Instance", TRUE);
  NoBoxesAtStart();
  pid_t first = StartTessaro();
  ASSERT_TRUE(WaitServing(30));
  pid_t second = StartTessaro();
  EXPECT_EQ(WaitExit(second, 3), -1) << "the second instance ended";
  Stop(second);
  Stop(first);
}

}  // namespace
