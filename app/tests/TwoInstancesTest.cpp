// The real program, started twice: the second start brings the first to the front, hands it its file and
// ends (naming the files it leaves out in a box of the program's title); with "Multi Instance" on, both run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

#include "CMsgBoxDlg.h"
#include "ChildProcess.h"
#include "ProgramRun.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "TestEnv.h"
#include "SingleInstance.h"
#include "ipc.h"

namespace {

constexpr UINT kIdsAppTitle = 1050;

// No modal box at start (New Project, Tip of the Day): a signal waits until no modal window is open.
void NoBoxesAtStart() {
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "RAW");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
}

testsupport::ChildProcess StartSecondTessaro(const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv{TESSARO_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ChildOptions options;
  options.environment = {"QT_QPA_PLATFORM=offscreen"};
  testsupport::ChildProcess program;
  program.Start(argv, options);
  return program;
}

// Exit status of the program once it ends within the time, else -1 (it is then killed).
int WaitInstanceExit(testsupport::ChildProcess& program, int seconds) { return program.Wait(std::chrono::seconds(seconds)); }

// True when the program still runs after the time.
bool RunsFor(testsupport::ChildProcess& program, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (program.Poll()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

bool WaitInstanceServing(int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (ipc::EndpointExists(kMainWindowEndpoint)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void Stop(testsupport::ChildProcess& program) {
  program.Signal(SIGTERM);
  WaitInstanceExit(program, 10);
}

TEST(TwoInstances, SecondStartEndsAtOnce) {
  NoBoxesAtStart();
  testsupport::ChildProcess first = StartSecondTessaro();
  ASSERT_TRUE(first.Running());
  ASSERT_TRUE(WaitInstanceServing(30)) << "the first instance did not come up";
  testsupport::ChildProcess second = StartSecondTessaro();
  EXPECT_EQ(WaitInstanceExit(second, 20), 0);
  EXPECT_FALSE(first.Poll().has_value()) << "the first instance ended";
  Stop(first);
}

// The running window opens the first file of a second start while that start's box about the others is
// still up (nobody answers it here).
TEST(TwoInstances, TheRunningWindowOpensTheFileWhileTheSecondStartsBoxIsUp) {
  NoBoxesAtStart();
  const std::string dir = testsupport::MakeTempDir("handover");
  const std::string project = dir + "/a.CPJ";
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\r\nDescription=Handed over\r\n"));
  testsupport::ChildProcess first = StartSecondTessaro();
  ASSERT_TRUE(WaitInstanceServing(30)) << "the first instance did not come up";
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, project.c_str(), IN_OPEN), 0);
  testsupport::ChildProcess second = StartSecondTessaro({project, dir + "/b.CPJ"});
  bool opened = false;
  for (int i = 0; i < 30 * 20 && !opened; ++i) {
    char event[sizeof(inotify_event) + 256];
    opened = read(watch, event, sizeof event) > 0;
    if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  close(watch);
  EXPECT_TRUE(opened) << "the running window did not open the file";
  EXPECT_FALSE(second.Poll().has_value()) << "the second start ended without its box";
  Stop(second);
  Stop(first);
}

TEST(TwoInstances, MultiInstanceRunsBoth) {
  struct SingleInstanceAfter {  // the tests after this one start a single instance again
    ~SingleInstanceAfter() { WriteSettingBool("General", "Multi Instance", FALSE); }
  } singleAfter;
  WriteSettingBool("General", "Multi Instance", TRUE);
  NoBoxesAtStart();
  testsupport::ChildProcess first = StartSecondTessaro();
  ASSERT_TRUE(WaitInstanceServing(30));
  testsupport::ChildProcess second = StartSecondTessaro();
  EXPECT_TRUE(RunsFor(second, 3)) << "the second instance ended";
  Stop(second);
  Stop(first);
}

// An instance that runs beside another serves the window endpoint once the other has gone, so that a later
// start finds a running window (and is not lost between them).
TEST(TwoInstances, TheOtherWindowServesOnceTheFirstHasGone) {
  struct SingleInstanceAfter {
    ~SingleInstanceAfter() { WriteSettingBool("General", "Multi Instance", FALSE); }
  } singleAfter;
  WriteSettingBool("General", "Multi Instance", TRUE);
  NoBoxesAtStart();
  testsupport::ChildProcess first = StartSecondTessaro();
  ASSERT_TRUE(WaitInstanceServing(30));
  testsupport::ChildProcess second = StartSecondTessaro();
  ASSERT_TRUE(RunsFor(second, 3)) << "the second instance ended";
  Stop(first);
  EXPECT_TRUE(WaitInstanceServing(30)) << "nobody serves the window endpoint after the first instance";
  Stop(second);
}

// A second start with several files, the running window standing in as the endpoint this test serves: the
// first file and the activation token are handed over before the box that names the others, the box does
// not keep the token for itself, and it carries the program's title.
TEST(TwoInstances, ASecondStartHandsOverBeforeItNamesTheFilesLeft) {
  const std::string dir = testsupport::MakeTempDir("second");
  std::atomic<bool> handed{false};
  std::vector<std::string> files;
  std::string token;
  auto running = ServeMainWindowEndpoint([&](const ActivationToken& passedToken, const std::vector<std::string>& passed) {
    files = passed;
    token = passedToken.xdgActivation;
    handed = true;
    return true;
  });
  setenv("XDG_ACTIVATION_TOKEN", "token-of-the-second-start", 1);
  ASSERT_TRUE(running);
  std::string caption, text;
  bool handedFirst = false, tokenKept = true;
  const ProgramRun run = RunProgramThen(
      [] {},
      [&] {
        auto* watch = new QTimer(qApp);
        QObject::connect(watch, &QTimer::timeout, [&, watch] {
          auto* box = qobject_cast<CMsgBoxDlg*>(QApplication::activeModalWidget());
          if (!box || !box->isVisible()) return;
          watch->stop();
          handedFirst = handed;
          tokenKept = getenv("XDG_ACTIVATION_TOKEN") != nullptr;
          caption = box->windowTitle().toStdString();
          for (QLabel* label : box->findChildren<QLabel*>()) text += label->text().toStdString();
          box->EndAsCancel();
        });
        watch->start(10);
      },
      {dir + "/a.CPJ", dir + "/b.CPJ"});
  EXPECT_FALSE(run.acted) << "the second start went on to a window of its own";
  EXPECT_TRUE(handedFirst) << "the box came before the file was handed over";
  EXPECT_EQ(files, std::vector<std::string>{dir + "/a.CPJ"});
  EXPECT_EQ(token, "token-of-the-second-start");
  EXPECT_FALSE(tokenKept) << "the box of the second start could take the running window's token";
  EXPECT_NE(text.find(dir + "/b.CPJ"), std::string::npos) << text;
  EXPECT_EQ(caption, LoadResString(kIdsAppTitle)) << "the program's title";
}

}  // namespace
