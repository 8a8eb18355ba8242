#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "RoleChild.h"
#include "ScopedEnv.h"
#include "SingleInstance.h"
#include "TestEnv.h"

namespace {

// The first instance: reports 'R' once it serves, then ends with 0 when the second start activated it with
// its tokens and its file.
TESSARO_CHILD_ROLE(FirstInstanceAwaitingActivation) {
  std::unique_ptr<ipc::NamedMutex> mutex;
  if (!CheckSingleInstance(false, &mutex)) return 2;
  std::atomic<bool> activated{false};
  auto endpoint = ServeMainWindowEndpoint([&](const ActivationToken& token, const std::vector<std::string>& files) {
    // The second start's tokens come along, so that the window may take the front, and its file whole.
    activated = token.xdgActivation == "wl-token_1" && token.startupId == "host;1234_TIME99" &&
                files == std::vector<std::string>{"/home/u/My Project.CPJ"};
    return true;
  });
  if (!endpoint) return 3;
  ReportReady('R');
  for (int i = 0; i < 500 && !activated; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return activated ? 0 : 4;
}

// The first instance runs in a child process; the second, here, must be refused and must bring the
// first one's window to the front.
TEST(SingleInstance, SecondInstanceActivatesTheFirstAndEnds) {
  RoleChild first("FirstInstanceAwaitingActivation");
  ASSERT_EQ(first.Ready(), 'R');

  std::unique_ptr<ipc::NamedMutex> mutex;
  setenv("XDG_ACTIVATION_TOKEN", "wl-token_1", 1);
  setenv("DESKTOP_STARTUP_ID", "host;1234_TIME99", 1);
  EXPECT_FALSE(CheckSingleInstance(false, &mutex, {"/home/u/My Project.CPJ"}));
  unsetenv("XDG_ACTIVATION_TOKEN");
  unsetenv("DESKTOP_STARTUP_ID");
  EXPECT_EQ(first.Wait(), 0) << "the first instance was not activated";

  // Once the first instance has gone, a new one may run.
  mutex.reset();
  EXPECT_TRUE(CheckSingleInstance(false, &mutex));
}

// Without XDG_RUNTIME_DIR every session of the user shares one runtime folder: a start on another display
// runs a program of its own there, and a start on the same display (screen number or not) still finds the
// running one.
TEST(SingleInstance, SessionsOnTwoDisplaysWithoutARuntimeFolderEachRunOne) {
  testsupport::ScopedEnv env;
  env.Unset("XDG_RUNTIME_DIR");
  env.Unset("WAYLAND_DISPLAY");
  env.Set("TMPDIR", testsupport::MakeTempDir("shared"));
  env.Set("DISPLAY", ":1");
  std::unique_ptr<ipc::NamedMutex> first;
  ASSERT_TRUE(CheckSingleInstance(false, &first));
  std::atomic<int> activations{0};
  auto endpoint =
      ServeMainWindowEndpoint([&](const ActivationToken&, const std::vector<std::string>&) {
        ++activations;
        return true;
      });
  ASSERT_NE(endpoint, nullptr);

  env.Set("DISPLAY", ":2");
  std::unique_ptr<ipc::NamedMutex> second;
  EXPECT_TRUE(CheckSingleInstance(false, &second)) << "a session on another display runs its own program";
  EXPECT_EQ(activations, 0);
  env.Set("WAYLAND_DISPLAY", "wayland-1");
  std::unique_ptr<ipc::NamedMutex> third;
  EXPECT_TRUE(CheckSingleInstance(false, &third)) << "a Wayland session is keyed by its own display";

  env.Unset("WAYLAND_DISPLAY");
  env.Set("DISPLAY", ":1.0");
  std::unique_ptr<ipc::NamedMutex> again;
  EXPECT_FALSE(CheckSingleInstance(false, &again)) << "the same display finds the running program";
  EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, ActivationTokensTravelOnlyInASafeForm) {
  ActivationToken token{"abc-123", "id_1 with blank"};
  ActivationToken back = DecodeActivationToken(EncodeActivationToken(token));
  EXPECT_EQ(back.xdgActivation, "abc-123");
  EXPECT_EQ(back.startupId, "");  // a blank could split the line: not passed on
  EXPECT_EQ(DecodeActivationToken("XDG_ACTIVATION_TOKEN=" + std::string(kMaxActivationToken + 1, 'a')).xdgActivation,
            "");
  EXPECT_EQ(DecodeActivationToken("XDG_ACTIVATION_TOKEN=a\x01b\nDESKTOP_STARTUP_ID=s1\nOTHER=x\n").xdgActivation, "");
  EXPECT_EQ(DecodeActivationToken("DESKTOP_STARTUP_ID=s1\n").startupId, "s1");
}

TEST(SingleInstance, FilesTravelAbsoluteAndWhole) {
  const std::string cwd = std::filesystem::current_path().string();
  const std::string text = EncodeActivationFiles({"a b.CPJ", "/x/y.q9d", "bad\nFILE=/etc/passwd", ""});
  EXPECT_EQ(DecodeActivationFiles(text), (std::vector<std::string>{cwd + "/a b.CPJ", "/x/y.q9d"}));
  // Only absolute paths are taken from a message; tokens and other lines are no files.
  EXPECT_EQ(DecodeActivationFiles("FILE=rel.CPJ\nXDG_ACTIVATION_TOKEN=t\nFILE=/ok.CPJ"),
            std::vector<std::string>{"/ok.CPJ"});
}

TEST(SingleInstance, MultiInstanceAlwaysRuns) {
  std::unique_ptr<ipc::NamedMutex> first, second;
  EXPECT_TRUE(CheckSingleInstance(false, &first));
  EXPECT_TRUE(CheckSingleInstance(true, &second));
  EXPECT_EQ(second, nullptr);
}

}  // namespace

namespace {

// A running window on its way out refuses the second start, which then runs a window of its own and keeps
// its activation token for it; a window that takes the start takes the token too.
TEST(SingleInstance, ARefusingWindowLetsTheSecondStartRun) {
  testsupport::ScopedEnv env;
  std::unique_ptr<ipc::NamedMutex> first;
  ASSERT_TRUE(CheckSingleInstance(false, &first));
  std::atomic<bool> leaving{true};
  auto endpoint = ServeMainWindowEndpoint(
      [&](const ActivationToken&, const std::vector<std::string>&) { return !leaving; });
  ASSERT_NE(endpoint, nullptr);
  env.Set("XDG_ACTIVATION_TOKEN", "token-1");
  std::unique_ptr<ipc::NamedMutex> second;
  EXPECT_TRUE(CheckSingleInstance(false, &second, {"/home/u/a.CPJ"}));
  ASSERT_NE(getenv("XDG_ACTIVATION_TOKEN"), nullptr) << "the refused start gave its token away";
  leaving = false;
  std::unique_ptr<ipc::NamedMutex> third;
  EXPECT_FALSE(CheckSingleInstance(false, &third, {"/home/u/a.CPJ"}));
  EXPECT_EQ(getenv("XDG_ACTIVATION_TOKEN"), nullptr);
}

}  // namespace
