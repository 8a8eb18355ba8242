// The recording error dialog: its message, the allowed choices, "More info..." only with an explanation,
// and OK writing the chosen action into the engine's record.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "../../../core/ui/tests/DialogDriver.h"

#include "AppSettings.h"
#include "DriveAnswers.h"
#include "HeldRecorder.h"
#include "RecorderList.h"
#include "MessageService.h"
#include "RecErrorDlg.h"
#include "RecordRoad.h"
#include "ResStrings.h"
#include "HeldDriveBus.h"
#include "ScsiBus.h"
#include "TestEnv.h"
#include "aspi.h"

// Builds the error dialog on hand-filled error records, closes it as a user would, and reads the
// outcome from the record, the report file or the scripted messages. The dialog works on the
// caller's record, so what OK chose is found there afterwards. The settings, the buses and the
// recorder list are shared by the whole process, so the tests set the paths they need before
// opening a dialog, and the two drive tests clear their buses at the end. Those two also use timer
// ticks to show that the window's event loop kept running while a drive was busy.
TEST(RecErrorDlg, ChoicesAndOkWriteTheAction) {
  SetResourceLanguage("en");
  GetAppSettings().m_errorInfoFile = testsupport::MakeTempDir("noinf") + "/Q9ERRINF.INI";
  RECJOB_ERROR e{};
  e.code = 0x00010002;
  e.allowed = 0x7;
  CRecErrorDlg dlg(e, CRecErrorDlg::Kind::WriteError);
  EXPECT_EQ(dlg.Message()->toPlainText().toStdString(), "The selected writing speed is incompatible with the medium.");
  EXPECT_FALSE(dlg.MoreInfo()->isEnabled()) << "no explanation file";
  ASSERT_EQ(dlg.Choices()->count(), 5);  // 969, 971, 973, 974, 975
  // Index 4 is the last of the five entries; accepting it stores action 0x7, a separate field from
  // the allowed mask of the same value.
  dlg.Choices()->setCurrentIndex(4);
  // The log box starts checked, and OK would then open a modal file dialog for this kind.
  dlg.LogBox()->setChecked(false);
  dlg.accept();
  EXPECT_EQ(e.action, 0x7u);

  RECJOB_ERROR full{};
  full.code = 0x210;
  // The allowed mask is still 0 here, yet three choices are expected: this kind offers them
  // without it.
  CRecErrorDlg capacity(full, CRecErrorDlg::Kind::BeyondCapacity);
  EXPECT_EQ(capacity.Choices()->count(), 3);
  EXPECT_TRUE(capacity.Choices()->isEnabled());
  capacity.LogBox()->setChecked(false);
  capacity.accept();
  EXPECT_EQ(full.action, 0x5u) << "the first choice";
}

// OK with the log box checked writes the whole diagnostic report, headed by the failed write: into the
// file the user picks for a write error, into the report path for a write beyond the capacity.
TEST(RecErrorDlg, OkWritesTheWholeReport) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("report");
  CAppSettings& s = GetAppSettings();
  s.m_errorInfoFile = dir + "/Q9ERRINF.INI";
  s.m_errorReportFile = dir + "/tessaro.ERR";
  const auto checkReport = [](const std::string& path) {
    const std::string text = testsupport::ReadFile(path);
    // rfind with position 0 matches at the very start or not at all, so the heading must be the
    // first text in the file.
    EXPECT_EQ(text.rfind("File " + path + " created ", 0), 0u) << text;
    // The record's values come out as padded hex: code 0x72030C00 as 72030c00, the unset code2 as
    // 00000000, block 0x60 as 00000060.
    EXPECT_NE(text.find("Error 72030c00:00000000 writing block 00000060 in Disc 00 Copy 00, Track 01\n"),
              std::string::npos)
        << text;
    for (const char* section : {"\n#Track list#\n", "\n#DXLAL/DXLTC Info:#\n", "\n#Dirs#\n", "\n#System Summary#\n",
                                "\n#SCSI Config#\n", "\n#Files#\n"})
      EXPECT_NE(text.find(section), std::string::npos) << section;
    // The closing line shows that the report was written to its end, not just begun.
    EXPECT_NE(text.find("EOF: " + path + "\n"), std::string::npos);
  };
  RECJOB_ERROR e{};
  e.code = 0x72030C00;
  e.block = 0x60;
  e.track = 1;
  e.allowed = 0x5;
  {
    CRecErrorDlg dlg(e, CRecErrorDlg::Kind::WriteError);
    dlg.show();
    // Set up before the click, because the click returns only after the file dialog it opens has
    // been closed.
    WhenShown<QFileDialog>([&](QFileDialog* d) {
      EXPECT_EQ(d->selectedFiles().value(0).toStdString(), dir + "/ZEBERROR.TXT");
      EXPECT_EQ(d->selectedNameFilter().toStdString(), "Text Files (*.txt)") << "the filter shows the proposal's kind";
      // QFileDialog declares accept() protected, so it is invoked by name through the meta-object.
      QMetaObject::invokeMethod(d, "accept");
    });
    QTest::mouseClick(dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    checkReport(dir + "/ZEBERROR.TXT");
    // The next block relies on this path, since it expects its report there.
    EXPECT_EQ(s.m_errorReportFile, dir + "/tessaro.ERR") << "the report path comes back";
  }
  // The same record is used again, with block and track kept and just the two codes changed.
  e.code = 0x210;
  e.code2 = 0;
  {
    CRecErrorDlg dlg(e, CRecErrorDlg::Kind::BeyondCapacity);
    dlg.show();
    QTest::mouseClick(dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    const std::string text = testsupport::ReadFile(dir + "/tessaro.ERR");
    EXPECT_NE(text.find("Error 00000210:00000000"), std::string::npos) << text;
    EXPECT_NE(text.find("\n#System Summary#\n"), std::string::npos);
    EXPECT_NE(text.find("EOF: " + dir + "/tessaro.ERR\n"), std::string::npos);
  }
  // A report that cannot be written says so.
  ScopedScriptedMessages messages;
  // The parent folder does not exist, so the file cannot be created. The scripted messages must
  // already be in place to catch the notice.
  s.m_errorReportFile = dir + "/no/such/folder/tessaro.ERR";
  CRecErrorDlg dlg(e, CRecErrorDlg::Kind::BeyondCapacity);
  dlg.show();
  QTest::mouseClick(dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text.rfind("The diagnostic report could not be written:\n" + s.m_errorReportFile, 0),
            0u);
}

// "&What do you want to do now?" names the choices: the "&" marks its access key, and Alt+W reaches the
// choices in both dialogs.
TEST(RecErrorDlg, WhatNowIsTheAccessKeyOfTheChoices) {
  SetResourceLanguage("en");
  GetAppSettings().m_errorInfoFile = testsupport::MakeTempDir("noinf") + "/Q9ERRINF.INI";
  for (const auto kind : {CRecErrorDlg::Kind::WriteError, CRecErrorDlg::Kind::BeyondCapacity}) {
    RECJOB_ERROR e{};
    e.code = kind == CRecErrorDlg::Kind::WriteError ? 0x00010002 : 0x210;
    e.allowed = 0x10007;
    CRecErrorDlg dlg(e, kind);
    QLabel* whatNow = nullptr;
    // text() returns the label with its "&", so the search includes it.
    for (QLabel* label : dlg.findChildren<QLabel*>())
      if (label->text() == "&What do you want to do now?") whatNow = label;
    ASSERT_NE(whatNow, nullptr);
    EXPECT_EQ(whatNow->buddy(), dlg.Choices()) << "the \"&\" is an access key, not a character shown";
    dlg.show();
    dlg.activateWindow();
    // Key shortcuts need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // Focus starts on another control, so finding it on the choices afterwards proves that Alt+W
    // moved it.
    dlg.LogBox()->setFocus();
    QTest::keyClick(&dlg, Qt::Key_W, Qt::AltModifier);
    EXPECT_TRUE(dlg.Choices()->hasFocus());
    dlg.LogBox()->setChecked(false);
    dlg.reject();
  }
}

// The write error dialog with a drive that takes ten seconds a command: it opens at once, the window
// answering meanwhile, and the retry speeds fill in when the drive answered.
TEST(RecErrorDlg, SlowDriveFillsTheSpeedsWhenItAnswered) {
  SetResourceLanguage("en");
  GetAppSettings().m_errorInfoFile = testsupport::MakeTempDir("noinf") + "/Q9ERRINF.INI";
  std::string disc;
  auto recorder = MakeHeldRecorder(simrec::Medium::kCdR, disc);
  ASSERT_TRUE(recorder);
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ForgetRecorderList();
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  RECJOB_HEADER header{};
  header.recorderId = PackedRecorderId(*GetRecorderList());
  RECJOB_ERROR e{};
  e.code = 0x200;
  e.allowed = 0x7;
  // The dialog gets a pointer to the header, which therefore has to outlive it.
  e.speedRecord = &header;
  // Slowed down only after the list was read, so that the refresh above gets quick answers.
  recorder->SetAnswerDelay(std::chrono::seconds(10));
  std::unique_ptr<CRecErrorDlg> dlg;
  bool openedBeforeTheAnswer = false;
  int ticks = 0;
  QTimer clock;
  clock.setInterval(50);
  QObject::connect(&clock, &QTimer::timeout, [&] {
    ++ticks;
    // About 150 ms in, dlg is set only if the constructor has returned; an empty, disabled speed
    // list shows the drive has not answered yet.
    if (ticks == 3) openedBeforeTheAnswer = dlg && dlg->Speeds()->count() == 0 && !dlg->Speeds()->isEnabled();
    if (ticks == 5) recorder->SetAnswerDelay(std::chrono::milliseconds(0));
  });
  clock.start();
  // Built from inside the event loop, with the clock already running, so a constructor that waited
  // would be noticed at the third tick.
  QTimer::singleShot(0, [&] { dlg = std::make_unique<CRecErrorDlg>(e, CRecErrorDlg::Kind::WriteError); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > 5 && dlg && dlg->Speeds()->count() > 0; }, 120000));
  EXPECT_TRUE(openedBeforeTheAnswer) << "the dialog waited for the drive";
  EXPECT_TRUE(dlg->Speeds()->isEnabled());
  EXPECT_GE(dlg->Speeds()->currentIndex(), 0);
  // The dialog goes before the bus it asked.
  dlg.reset();
  aspi::SetBuses({});
  ForgetRecorderList();
}

// The report asks every drive: while a worker's command holds them, the window goes on answering and the
// report is written once the drives answered.
TEST(RecErrorDlg, ReportLeavesTheWindowAnsweringWhileTheDrivesAreHeld) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("heldreport");
  CAppSettings& s = GetAppSettings();
  s.m_errorInfoFile = dir + "/Q9ERRINF.INI";
  s.m_errorReportFile = dir + "/tessaro.ERR";
  auto held = std::make_shared<HeldDriveBus>();
  aspi::SetBuses({held});
  std::string detail;
  OpenScsiTransports(&detail);
  SetDriveQuestionRunner(&AskDriveServingTheWindow);
  std::thread worker([] {
    // A zeroed request has opcode 0, TEST UNIT READY, the one command the bus holds. Its 60 s
    // timeout outlasts the bus's 20 s limit.
    SCSI_REQUEST request{};
    request.cdbLength = 6;
    request.timeout = 60000;
    HvlSendCommand(0, 0, &request);
  });
  {
    std::unique_lock<std::mutex> lock(held->mutex);
    // Waits until the command is inside the bus, so the drive is surely held before OK is clicked.
    held->changed.wait(lock, [&] { return held->entered; });
  }
  RECJOB_ERROR e{};
  e.code = 0x210;
  CRecErrorDlg dlg(e, CRecErrorDlg::Kind::BeyondCapacity);
  dlg.show();
  int ticks = 0;
  // Starts as true so that the check below fails if the third tick never came.
  bool writtenAtTheTick = true;
  QTimer clock;
  clock.setInterval(50);
  QObject::connect(&clock, &QTimer::timeout, [&] {
    if (++ticks != 3) return;
    writtenAtTheTick = !testsupport::ReadFile(dir + "/tessaro.ERR").empty();
    // Released from a tick: had the click blocked the event loop, no tick would come and the
    // command would end only at the 20 s limit.
    held->Release();
  });
  clock.start();
  QTest::mouseClick(dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  worker.join();
  EXPECT_GE(ticks, 3);
  EXPECT_FALSE(writtenAtTheTick) << "the window waited for the drives";
  EXPECT_NE(testsupport::ReadFile(dir + "/tessaro.ERR").find("\n#SCSI Config#\n"), std::string::npos);
  // Puts the process-wide runner back before the transports and buses go.
  SetDriveQuestionRunner(nullptr);
  CloseScsiTransports();
  aspi::SetBuses({});
}
