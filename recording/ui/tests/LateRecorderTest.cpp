// A recorder that answers later than the listing waits for it: the record pane and the Recorder page look
// for it meanwhile instead of saying there is none, the list is read again when its answer came, a Record
// pressed before writes on it once it came, and a wait for the list (a session import at start) goes on then.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

#include "AppSettings.h"
#include "AppState.h"
#include "CDJobRAW.h"
#include "CRecordDlg.h"
#include "DriveWorker.h"
#include "LateRecorders.h"
#include "MessageService.h"
#include "RecordPaneTextIds.h"
#include "RecorderAssignDlg.h"
#include "RecorderList.h"
#include "RecorderListAside.h"
#include "RecorderListWait.h"
#include "RecordingJobs.h"
#include "ResStrings.h"
#include "ScopedEnv.h"
#include "ScsiBus.h"
#include "StartupSequence.h"
#include "TessaroDoc.h"
#include "TestEnv.h"
#include "WriteWindows.h"
#include "aspi.h"
#include "receng.h"

namespace {

// The program as it starts, put back so at the end (the drives' answers awaited first).
struct AsAProgramStarts {
  AsAProgramStarts() { Forget(); }
  ~AsAProgramStarts() {
    CRecordDlg::SetWriteDiscHook(nullptr);
    CRecordDlg::SetFeatureCheck(nullptr);
    CRecordDlg::SetRecorderInfoSource(nullptr);
    SetRecorderListWait(nullptr);
    if (!QTest::qWaitFor([] { return !RecorderListPending(); }, 60000)) ADD_FAILURE() << "the drives never answered";
    DriveWorker::WaitForDroppedWorkers();
    if (StartupSequence::Instance().IsUp()) StartupSequence::Instance().Shutdown();
    Forget();
  }
  static void Forget() {
    ForgetRecorderList();
    CloseScsiTransports();
    aspi::ForgetBuses();
  }
};

bool ChosenListed() {
  const CAppSettings& s = GetAppSettings();
  return s.m_recorderCount > 0 && !s.m_recorderIds.empty() && FindRecorder(s.m_recorderIds.front());
}

TEST(LateRecorder, AnAnswerAfterTheListingReachesTheListAndARecordWaitsForIt) {
  SetResourceLanguage("en");
  RegisterRecordingJobs();
  const std::string dir = testsupport::MakeTempDir("late");
  testsupport::ScopedEnv env;
  env.Set("TESSARO_SIMULATED_RECORDER", dir + "/slow.disc");
  env.Set("TESSARO_SIMULATED_PACE", "0");
  env.Set("TESSARO_SIMULATED_ANSWER_DELAY", "3");  // later than the listing's wait of 2 s
  AsAProgramStarts program;
  CAppSettings& settings = GetAppSettings();
  settings.m_recorderIds = {kNoRecorderId};  // a first start: no recorder chosen yet
  settings.m_recorderCount = 0;
  settings.m_speed = -1;

  ScopedScriptedMessages messages;
  RegisterRecorderStep();
  RegisterWriteWindowsStep();
  StartupSequence::Instance().Startup();
  bool listed = false;
  GetAppHooks().readRecorders([&listed] { listed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return listed; }, 60000));
  ASSERT_EQ(GetRecorderList(), nullptr) << "the recorder answered within the listing's wait: nothing late to test";
  ASSERT_TRUE(receng::RecordersAnswering());
  // The driver assignment offers the drive the scan found, though it has not answered yet, as it is.
  CRecorderAssignDlg assign(RecorderAssignment{true, dir + "/slow.disc"});
  EXPECT_TRUE(assign.DriveRadio()->isChecked());
  EXPECT_EQ(assign.DriveCombo()->currentData().toString().toStdString(), dir + "/slow.disc");

  // The first listing came without the recorder: the pane looks for it instead of saying there is none.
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
  EXPECT_EQ(pane.RecorderText()->text().toStdString(), LoadResString(IDS_RP_LOOKING));
  EXPECT_TRUE(pane.AwaitsRecorder());

  static _RECORDER_EX info{};
  info.writeModes = 0x02 | RWM_TAO | RWM_DAO;
  CRecordDlg::SetRecorderInfoSource([](DWORD) -> const _RECORDER_EX* { return &info; });
  CRecordDlg::SetFeatureCheck([](const _RECORDER_EX*, bool) { return 1; });
  DWORD writtenOn = kNoRecorderId;
  int writes = 0;
  CRecordDlg::SetWriteDiscHook([&](DWORD, DWORD, int) {
    ++writes;
    writtenOn = GetAppSettings().m_recorderIds.front();
    return 1;
  });
  bool waited = false;
  QTimer::singleShot(0, [&] { waited = writes == 0 && pane.AwaitsRecorder(); });
  static_cast<QPushButton*>(pane.Control(RC_RECORD))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return writes > 0; }, 60000)) << "the Record did not go on when the recorder came";
  EXPECT_TRUE(waited) << "the Record did not wait for the recorder";
  EXPECT_EQ(writes, 1);
  const _q9recengdevice* chosen = FindRecorder(writtenOn);
  ASSERT_NE(chosen, nullptr) << "the late recorder is not in the list";
  EXPECT_EQ(aspi::DevicePathOf(chosen->host, chosen->target, chosen->lun), dir + "/slow.disc");
  EXPECT_EQ(pane.RecorderText()->text().toStdString().rfind("VARNU SIMULATED MMC", 0), 0u);
  for (const MessageRequest& m : messages.Shown())
    EXPECT_EQ(m.text.find(LoadResString(IDS_RP_NO_RECORDER)), std::string::npos) << m.text;
  doc.DeleteContents();
}

// A session import at start waits for the list: the chosen recorder is there when the wait ends.
TEST(LateRecorder, AWaitForTheListEndsWhenTheChosenRecorderCame) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("latewait");
  testsupport::ScopedEnv env;
  env.Set("TESSARO_SIMULATED_RECORDER", dir + "/slow.disc");
  env.Set("TESSARO_SIMULATED_PACE", "0");
  env.Set("TESSARO_SIMULATED_ANSWER_DELAY", "3");
  AsAProgramStarts program;
  CAppSettings& settings = GetAppSettings();
  settings.m_recorderIds = {DWORD(aspi::ScanSgioBuses().size())};  // the simulated bus's first recorder
  settings.m_recorderCount = 1;
  ScopedScriptedMessages messages;
  RegisterRecorderStep();
  RegisterWriteWindowsStep();
  StartupSequence::Instance().Startup();
  GetAppHooks().readRecorders(nullptr);
  ASSERT_TRUE(RecorderListPending());
  EXPECT_TRUE(AwaitRecorderList());
  EXPECT_TRUE(ChosenListed()) << "the wait ended before the chosen recorder came";
  EXPECT_EQ(GetAppSettings().m_recorderIds.front(), DWORD(aspi::ScanSgioBuses().size())) << "the choice was lost";
}

}  // namespace
