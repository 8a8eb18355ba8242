// The program's start with a bus scan held up by a drive node slow to open: the start step returns at once,
// the record pane looks for recorders instead of saying there is none, a Record pressed meanwhile waits for
// the list and writes on the chosen recorder, the driver assignment lists the scan's drives when it ended,
// and what the scan found wrong is told once, when it ended.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "AppSettings.h"
#include "AppState.h"
#include "CDJobRAW.h"
#include "CRecordDlg.h"
#include "DriveWorker.h"
#include "MessageService.h"
#include "OpeningAside.h"
#include "RecordPaneTextIds.h"
#include "RecorderAssignDlg.h"
#include "RecorderList.h"
#include "RecorderListAside.h"
#include "RecordingJobs.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "ScsiBus.h"
#include "StartupSequence.h"
#include "TessaroDoc.h"
#include "TestEnv.h"
#include "WriteWindows.h"
#include "aspi.h"

namespace {

// Holds the scan until opened (or 30 seconds passed, so that a start that waits for it fails, not hangs).
struct ScanGate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  std::atomic<bool> entered{false};
  std::atomic<bool> onWindowThread{false};
  void Hold() {
    entered = true;
    onWindowThread = QThread::currentThread() == qApp->thread();
    std::unique_lock<std::mutex> lock(mutex);
    opened.wait_for(lock, std::chrono::seconds(30), [this] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    opened.notify_all();
  }
};

// The program as it starts: no buses scanned, no recorder list, the transports closed; put back so at the end,
// also when the test ends early (the scan let go first, so that nothing is left waiting or running).
struct AsProgramStartsScan {
  std::shared_ptr<ScanGate> gate;
  AsProgramStartsScan() { Forget(); }
  ~AsProgramStartsScan() {
    if (gate) gate->Open();
    CRecordDlg::SetWriteDiscHook(nullptr);
    CRecordDlg::SetFeatureCheck(nullptr);
    DriveWorker::WaitForDroppedWorkers();
    if (StartupSequence::Instance().IsUp()) StartupSequence::Instance().Shutdown();
    aspi::SetScanHook(nullptr);
    Forget();
  }
  static void Forget() {
    ForgetRecorderList();
    CloseScsiTransports();
    aspi::ForgetBuses();
  }
};

TEST(SlowBusScan, StartGoesOnAndRecordWaitsForTheRecorderList) {
  SetResourceLanguage("en");
  RegisterRecordingJobs();
  const std::string dir = testsupport::MakeTempDir("slowscan");
  // Two simulated recorders and one that cannot be made (its folder is missing): a warning of the scan.
  const std::string first = dir + "/first.disc", second = dir + "/second.disc", broken = dir + "/missing/broken.disc";
  testsupport::ScopedEnv env;
  env.Set("TESSARO_SIMULATED_RECORDER", first + "," + second + "," + broken);
  env.Set("TESSARO_SIMULATED_PACE", "0");
  AsProgramStartsScan program;
  // The user chose the second recorder: after the real drives' adapters, target 1 of the simulated bus.
  const BYTE simulatedHost = BYTE(aspi::ScanSgioBuses().size());
  CAppSettings& settings = GetAppSettings();
  settings.m_recorderIds = {DWORD(simulatedHost) | 1u << 8};
  settings.m_recorderCount = 1;
  settings.m_speed = -1;

  auto gate = std::make_shared<ScanGate>();  // the hook keeps it for as long as the scan may hold
  program.gate = gate;
  aspi::SetScanHook([gate] { gate->Hold(); });
  ScopedScriptedMessages messages;
  RegisterRecorderStep();
  RegisterWriteWindowsStep();
  const auto start = std::chrono::steady_clock::now();
  StartupSequence::Instance().Startup();
  bool listed = false;
  GetAppHooks().readRecorders([&listed] { listed = true; });
  const double startTook = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(startTook, 10.0) << "the start waited for the bus scan";
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate->entered.load(); }, 30000));
  EXPECT_FALSE(gate->onWindowThread) << "the buses were scanned on the window thread";
  EXPECT_TRUE(aspi::OpeningUnderWay());

  // A project with a data track, and the record pane as the window shows it.
  ASSERT_TRUE(testsupport::WriteFile(dir + "/data.iso", std::string(100 * 2048, 'd')));
  CTessaroDoc doc;
  auto* job = new CCDJobRAW;
  ASSERT_TRUE(job->Create("RAW"));
  doc.Jobs().push_back(job);
  ZEB_TRACKINFO* table = nullptr;
  doc.GetTracks(&table, FALSE, 0);
  ASSERT_TRUE(job->TakeDroppedFile(dir + "/data.iso", 0));
  CRecordDlg pane;
  pane.show();
  pane.SetActive(TRUE);
  EXPECT_EQ(pane.RecorderText()->text().toStdString(), LoadResString(IDS_RP_LOOKING)) << "no recorder said while looking";
  EXPECT_TRUE(pane.AwaitsRecorder());
  EXPECT_TRUE(pane.Control(RC_RECORD)->isEnabled());
  EXPECT_TRUE(messages.Shown().empty()) << "a warning of the scan before it ended";
  // The driver assignment opened meanwhile looks for drives, and lists the scan's once it ended.
  CRecorderAssignDlg assign(RecorderAssignment{});
  ASSERT_EQ(assign.DriveCombo()->count(), 1);
  EXPECT_EQ(assign.DriveCombo()->itemText(0).toStdString(), LoadResString(IDS_RP_LOOKING));
  EXPECT_TRUE(assign.Choice().path.empty());

  DWORD writtenOn = 0xFFFFFFFFu;
  int writes = 0;
  CRecordDlg::SetWriteDiscHook([&](DWORD, DWORD, int) {
    ++writes;
    writtenOn = GetAppSettings().m_recorderIds.front();
    return 1;
  });
  CRecordDlg::SetFeatureCheck([](const _RECORDER_EX*, bool) { return 1; });
  bool waitedForTheList = false;
  QTimer::singleShot(0, [&] {
    waitedForTheList = writes == 0 && pane.AwaitsRecorder();
    gate->Open();
  });
  static_cast<QPushButton*>(pane.Control(RC_RECORD))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return writes > 0 && listed; }, 60000));
  EXPECT_TRUE(waitedForTheList);
  EXPECT_EQ(writes, 1);
  const _q9recengdevice* chosen = FindRecorder(writtenOn);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(aspi::DevicePathOf(chosen->host, chosen->target, chosen->lun), second) << "written on another recorder";
  EXPECT_EQ(pane.RecorderText()->text().toStdString().rfind("VARNU SIMULATED MMC", 0), 0u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return assign.DriveCombo()->findData(QString::fromStdString(second)) >= 0; },
                              30000))
      << "the driver assignment did not follow the scan";
  EXPECT_GE(assign.DriveCombo()->findData(QString::fromStdString(first)), 0);
  assign.DriveCombo()->setCurrentIndex(assign.DriveCombo()->findData(QString::fromStdString(second)));
  const RecorderAssignment choice = assign.Choice();
  EXPECT_TRUE(choice.simulated);
  EXPECT_EQ(choice.path, second);
  int brokenTold = 0;
  for (const MessageRequest& m : messages.Shown()) brokenTold += m.text.find("broken.disc") != std::string::npos;
  EXPECT_EQ(brokenTold, 1) << "the scan's warning is told once, when it ended";

  doc.DeleteContents();
}

}  // namespace
