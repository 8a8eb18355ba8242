// The recorder list at the program's start with a drive slow to answer: the start goes on at once, the
// window thread's questions to the engine are answered while the drive is asked, and the list and the
// record pane fill when the drive answered.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "AppState.h"
#include "CRecordDlg.h"
#include "DriveWorker.h"
#include "HeldRecorder.h"
#include "RecorderListAside.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "WriteWindows.h"

namespace {

TEST(RecorderListAside, StartGoesOnWhileTheDrivesAreListed) {
  SetResourceLanguage("en");
  std::string disc;
  auto recorder = MakeHeldRecorder(simrec::Medium::kCdR, disc);
  ASSERT_TRUE(recorder);
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ForgetRecorderList();
  RegisterWriteWindowsStep();
  CTessaroDoc doc;
  CRecordDlg pane;
  pane.show();
  pane.SetActive(TRUE);
  recorder->SetAnswerDelay(std::chrono::seconds(30));
  const auto start = std::chrono::steady_clock::now();
  bool listed = false;
  GetAppHooks().readRecorders([&listed] { listed = true; });  // as the start runs it
  const double returnedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(RecorderListRead()) << "the start waited for the drive";
  EXPECT_TRUE(RecorderListPending());
  // The window turns meanwhile, and what it asks the engine is answered without waiting for the drive.
  int ticks = 0;
  double engineCall = -1;
  QTimer clock;
  clock.setInterval(50);
  QObject::connect(&clock, &QTimer::timeout, [&] {
    if (++ticks != 5) return;
    const auto asked = std::chrono::steady_clock::now();
    Q9RE_SelectedRecorder();
    engineCall = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    recorder->SetAnswerDelay(std::chrono::milliseconds(0));
  });
  clock.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 5 && listed; }, 60000));
  EXPECT_FALSE(RecorderListPending());
  EXPECT_LT(returnedAfter, 10.0);
  EXPECT_GE(engineCall, 0.0);
  EXPECT_LT(engineCall, 10.0) << "the window's question waited for the drive's answer";
  ASSERT_NE(GetRecorderList(), nullptr);
  EXPECT_EQ(GetAppSettings().m_recorderCount, 1);
  EXPECT_EQ(pane.RecorderText()->text().toStdString().rfind("VARNU SIMULATED MMC", 0), 0u)
      << "the pane shows the recorder once the list came: " << pane.RecorderText()->text().toStdString();
  DriveWorker::WaitForDroppedWorkers();
  ForgetRecorderList();
  aspi::SetBuses({});
}

}  // namespace
