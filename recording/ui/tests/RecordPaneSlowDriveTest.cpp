// The record pane with a drive that takes ten seconds to answer: the pane loads at once with the
// recorder's name and the window goes on answering; the recorder's speeds and rules show once the drive
// answered, and a Record pressed before waits for them with the window answering.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <cstring>
#include <functional>

#include "AppSettings.h"
#include "CDJobRAW.h"
#include "CRecordDlg.h"
#include "DriveWorker.h"
#include "HeldRecorder.h"
#include "MessageService.h"
#include "RecordPaneTextIds.h"
#include "RecordRoad.h"
#include "RecorderListAside.h"
#include "RecorderList.h"
#include "RecordingJobs.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "WriteJob.h"
#include "WriteThread.h"
#include "WriteWindows.h"

namespace {

class RecordPaneSlowDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    RegisterRecordingJobs();
    recorder = MakeHeldRecorder(simrec::Medium::kCdR, disc);
    ASSERT_TRUE(recorder);
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
    ForgetRecorderList();
    ASSERT_TRUE(RefreshRecorderList(TRUE));
    // A project with a data track, so that Record is there to press.
    const std::string dir = testsupport::MakeTempDir("slowpane");
    ASSERT_TRUE(testsupport::WriteFile(dir + "/data.iso", std::string(100 * 2048, 'd')));
    auto* job = new CCDJobRAW;
    ASSERT_TRUE(job->Create("RAW"));
    doc.Jobs().push_back(job);
    ZEB_TRACKINFO* table = nullptr;
    doc.GetTracks(&table, FALSE, 0);
    ASSERT_TRUE(job->TakeDroppedFile(dir + "/data.iso", 0));
    CAppSettings& s = GetAppSettings();
    s.m_speed = -1;
    s.m_fullImage = FALSE;
    s.m_buPrevention = TRUE;
  }
  void TearDown() override {
    CRecordDlg::SetWriteDiscHook(nullptr);
    CRecordDlg::SetFeatureCheck(nullptr);
    recorder->SetAnswerDelay(std::chrono::milliseconds(0));
    DriveWorker::WaitForDroppedWorkers();
    doc.DeleteContents();
    aspi::SetBuses({});
    ForgetRecorderList();
  }

  // Runs the action while the drive's next answer takes ten seconds, on a window clock of 50 ms ticks;
  // at the third tick the Up key goes to the copies, at the fifth the check runs and the drive answers.
  void WhileTheDriveIsSlow(CRecordDlg& pane, const std::function<void()>& action, const std::function<void()>& check) {
    recorder->SetAnswerDelay(std::chrono::seconds(10), 1);
    int ticks = 0;
    QTimer clock;
    clock.setInterval(50);
    QObject::connect(&clock, &QTimer::timeout, [&] {
      ++ticks;
      if (ticks == 3) QTest::keyClick(pane.CopiesSpin(), Qt::Key_Up);
      if (ticks != 5) return;
      check();
      recorder->SetAnswerDelay(std::chrono::milliseconds(0));
    });
    clock.start();
    QTimer::singleShot(0, action);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 60000));
  }

  std::string disc;
  std::shared_ptr<simrec::SimRecorder> recorder;
  CTessaroDoc doc;
};

TEST_F(RecordPaneSlowDriveTest, PaneLoadsAtOnceAndShowsTheRecorderWhenItAnswered) {
  GetAppSettings().m_copies = 1;
  CRecordDlg pane;
  pane.show();
  bool loaded = false;
  int copiesAtTheCheck = 0;
  bool speedsAwaited = false;
  WhileTheDriveIsSlow(pane, [&] {
    pane.SetActive(TRUE);
    loaded = true;
    // What needs no slow command is there at once: the recorder's name, and Record.
    EXPECT_EQ(pane.RecorderText()->text().toStdString().rfind("VARNU SIMULATED MMC", 0), 0u)
        << pane.RecorderText()->text().toStdString();
    EXPECT_TRUE(pane.Control(RC_RECORD)->isEnabled());
  }, [&] {
    copiesAtTheCheck = pane.CopiesSpin()->value();
    speedsAwaited = pane.SpeedCombo()->count() == 0 && !pane.SpeedCombo()->isEnabled();
  });
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(speedsAwaited) << "the pane waited for the drive";
  EXPECT_EQ(copiesAtTheCheck, 2) << "a key pressed while the drive was asked";
  EXPECT_TRUE(QTest::qWaitFor([&] { return pane.SpeedCombo()->count() > 0; }, 30000)) << "the drive's answer shows";
  EXPECT_TRUE(pane.SpeedCombo()->isEnabled());
  EXPECT_EQ(pane.CopiesSpin()->value(), 2) << "the answer keeps what the user chose";
}

// Record pressed before the recorder answered waits for its capabilities, the window answering, and the
// write then gets the option word of the recorder that answered.
TEST_F(RecordPaneSlowDriveTest, RecordBeforeTheAnswerWaitsForIt) {
  CRecordDlg pane;
  pane.show();
  int writes = 0;
  DWORD options = 0;
  CRecordDlg::SetWriteDiscHook([&](DWORD o, DWORD, int) {
    ++writes;
    options = o;
    return 1;
  });
  bool checkedWithFacts = true;
  CRecordDlg::SetFeatureCheck([&](const _RECORDER_EX* info, bool) {
    checkedWithFacts = checkedWithFacts && info && (info->features & RFE_BUP);
    return 1;
  });
  int writesAtTheCheck = -1;
  bool newRefused = false;
  ScopedScriptedMessages messages;
  WhileTheDriveIsSlow(pane, [&] {
    pane.SetActive(TRUE);
    static_cast<QPushButton*>(pane.Control(RC_RECORD))->click();
  }, [&] {
    writesAtTheCheck = writes;
    newRefused = !doc.FileNew() && doc.Jobs().size() == 1;  // File > New while Record waits
  });
  EXPECT_EQ(writesAtTheCheck, 0) << "Record went on before the recorder answered";
  EXPECT_TRUE(newRefused) << "the project of the Record pressed was replaced";
  EXPECT_TRUE(QTest::qWaitFor([&] { return writes > 0; }, 30000));
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(checkedWithFacts);
  EXPECT_TRUE(options & DISCOPT_BUPROT) << "buffer-underrun protection of the recorder that answered";
}

// Record pressed before the recorder is known says what it waits for, in a window whose Cancel ends the
// wait at once: nothing is written and the window goes. Both waits: for the recorder's capabilities, and
// for the recorder list being read.
TEST_F(RecordPaneSlowDriveTest, RecordBeforeTheRecorderIsKnownSaysWhyAndCancelEndsTheWait) {
  int writes = 0;
  CRecordDlg::SetWriteDiscHook([&](DWORD, DWORD, int) {
    ++writes;
    return 1;
  });
  CRecordDlg::SetFeatureCheck([](const _RECORDER_EX*, bool) { return 1; });
  for (const bool list : {false, true}) {
    SCOPED_TRACE(list ? "the recorder list" : "the recorder's capabilities");
    CRecordDlg pane;
    pane.show();
    recorder->SetAnswerDelay(std::chrono::seconds(30));  // every command, until the delay is taken back
    if (list) {
      ForgetRecorderList();
      ReadRecorderListAside(true);
    }
    pane.SetActive(TRUE);
    ASSERT_TRUE(pane.AwaitsRecorder());
    std::string said;
    bool cancelled = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* wait = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
      if (cancelled || !wait || wait->objectName() != "RecorderWait" || !wait->isVisible()) return;
      said = wait->labelText().toStdString();
      QPushButton* cancel = wait->findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      cancelled = true;
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    poll.start();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pane.OnRecord(), 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    poll.stop();
    EXPECT_TRUE(cancelled) << "no window said what Record waits for";
    EXPECT_EQ(said, LoadResString(list ? IDS_RP_WAIT_LIST : IDS_RP_WAIT_FACTS));
    EXPECT_LT(took, 20.0) << "the wait went on after Cancel";
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the waiting window stayed";
    recorder->SetAnswerDelay(std::chrono::milliseconds(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane.AwaitsRecorder(); }, 60000));
  }
}

// A second Record pressed while the write checks the disc on a drive slow to answer is refused with a word;
// the first write goes on.
TEST_F(RecordPaneSlowDriveTest, ASecondRecordWhileTheWriteChecksTheDiscSaysSo) {
  GetAppSettings().m_copies = 1;
  RegisterRecordRoad();
  RegisterWriteWindowsStep();
  RegisterWriteWorker();
  CRecordDlg::SetFeatureCheck([](const _RECORDER_EX*, bool) { return 1; });
  CRecordDlg pane;
  pane.show();
  pane.SetActive(TRUE);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.AwaitsRecorder(); }, 30000));
  ScopedScriptedMessages messages;
  recorder->SetAnswerDelay(std::chrono::seconds(30));  // every command, until the second press was told
  int second = -1;
  std::vector<std::string> told;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (second != -1 || !doc.IsBeingWritten()) return;
    second = pane.OnRecord();
    for (const MessageRequest& m : messages.Shown()) told.push_back(m.text);
    recorder->SetAnswerDelay(std::chrono::milliseconds(0));
  });
  poll.start();
  pane.OnRecord();
  poll.stop();
  recorder->SetAnswerDelay(std::chrono::milliseconds(0));
  EXPECT_EQ(second, 0);
  EXPECT_EQ(told, std::vector<std::string>{"A write of this project is under way. Try again once it is over."});
  EXPECT_FALSE(doc.IsBeingWritten());
  SetDriveQuestionRunner(nullptr);
  SetWriteWorker({});
  SetRecordRoad(nullptr);
}

// The write's look at the disc in the recorder, as Record runs it before the write's worker starts: the
// drive is asked on a worker and the window keeps answering until its answer came.
TEST_F(RecordPaneSlowDriveTest, TheWritesDiscCheckLeavesTheWindowAnswering) {
  GetAppSettings().m_copies = 1;
  RegisterRecordRoad();
  RegisterWriteWindowsStep();
  CRecordDlg pane;
  pane.show();
  pane.SetActive(TRUE);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.AwaitsRecorder(); }, 30000));
  ASSERT_TRUE(SelectCurrentRecorder());
  WRITE_JOB_PARAM p;
  p.writePosition = -1;
  p.sizeRequired = 100;
  bool checked = false, checkedAtTheTick = true, newRefused = false;
  int copiesAtTheTick = 0;
  ScopedScriptedMessages messages;
  WhileTheDriveIsSlow(pane, [&] {
    EXPECT_TRUE(GetRecordRoad()->DiscStep(p, false)) << "a blank disc takes the write";
    checked = true;
  }, [&] {
    checkedAtTheTick = checked;
    copiesAtTheTick = pane.CopiesSpin()->value();
    newRefused = !doc.FileNew() && doc.Jobs().size() == 1;  // File > New while the disc is checked
  });
  EXPECT_TRUE(newRefused) << "the project of the write was replaced";
  EXPECT_TRUE(QTest::qWaitFor([&] { return checked; }, 30000));
  EXPECT_FALSE(checkedAtTheTick) << "the window waited for the drive";
  EXPECT_EQ(copiesAtTheTick, 2) << "a key pressed while the drive was asked";
  SetDriveQuestionRunner(nullptr);
  DeselectRecorder();
}

}  // namespace
