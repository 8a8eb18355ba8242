// A plug-in asking the host for the disc from the window thread while the recorder takes ten seconds a
// command: the window answers meanwhile and the plug-in gets the disc when the drive answered.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <chrono>

#include "AppSettings.h"
#include "HeldRecorder.h"
#include "HostCallbacks.h"
#include "HostDiscCallbacks.h"
#include "ProjectHold.h"
#include "WriteWindows.h"
#include "RecordRoad.h"

namespace {

TEST(HostDiscSlowDrive, DiscAskedFromTheWindowThreadLeavesTheWindowAnswering) {
  std::string disc;
  auto recorder = MakeHeldRecorder(simrec::Medium::kCdR, disc);
  ASSERT_TRUE(recorder);
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ForgetRecorderList();
  GetAppSettings().m_recorderIds = {0};
  GetAppSettings().m_recorderCount = 1;
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  RegisterHostDiscCallbacks();
  RegisterWriteWindowsStep();  // the program's way of asking a drive from the window

  recorder->SetAnswerDelay(std::chrono::seconds(10));
  bool answered = false, waitingAtTheTick = false, heldAtTheTick = false;
  DWORD code = 1;
  void* out = nullptr;
  int ticks = 0;
  QTimer clock;
  clock.setInterval(50);
  QObject::connect(&clock, &QTimer::timeout, [&] {
    if (++ticks != 5) return;
    waitingAtTheTick = !answered;
    heldAtTheTick = ProjectHeld();
    recorder->SetAnswerDelay(std::chrono::milliseconds(0));
  });
  clock.start();
  QTimer::singleShot(0, [&] {
    code = HostGetDiscInfo(&out);
    answered = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered && ticks >= 5; }, 120000));
  EXPECT_TRUE(waitingAtTheTick) << "the window waited for the drive";
  EXPECT_TRUE(heldAtTheTick) << "the project could be replaced while the drive was asked";
  EXPECT_FALSE(ProjectHeld());
  ASSERT_EQ(code, 0u);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(static_cast<_DISC_EX*>(out)->nextWritable, 0);  // the blank disc
  EXPECT_EQ(GetSelectedRecorder(), nullptr);

  SetDriveQuestionRunner(nullptr);
  GetHostServices().getRecorderInfo = nullptr;
  GetHostServices().getDiscInfo = nullptr;
  ForgetRecorderList();
  aspi::SetBuses({});
}

}  // namespace
