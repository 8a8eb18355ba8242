// The whole program with a recorder that answers after the start's listing: the record pane, Preferences ›
// Recorder and Driver Assignment, all open before the answer, look for the recorder meanwhile and offer it
// once it answered, and a Record pressed before waits for the recorder and its capabilities (lists taken
// meanwhile, as when all drives answered, do not end that wait) and goes on with it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <memory>
#include <string>

#include "AppSettings.h"
#include "CCDWindow.h"
#include "CdAudioWave.h"
#include "COptionsSheet.h"
#include "CPaneWnd.h"
#include "CRecordDlg.h"
#include "DriveWorker.h"
#include "EngineState.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ProgramRun.h"
#include "PropRecorder.h"
#include "RecorderAssignDlg.h"
#include "RecorderList.h"
#include "RecordPaneTextIds.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SettingsStore.h"
#include "SimDisc.h"
#include "SimRecorder.h"
#include "TessaroDoc.h"
#include "TestEnv.h"

namespace {

// The recorder is held that long, far beyond the listing's wait at start (2 s), and let go once the views
// were read and the Record waits: on a loaded machine a fixed delay could end before the views were up.
constexpr std::chrono::seconds kHeld{120};

// Three seconds of CD audio as a WAVE file.
std::string ThreeSecondWave() { return testsupport::CdAudioWave(std::string(3 * 44100 * 4, '\x11')); }

// What each view said before the recorder answered and once it did.
struct ViewsSeen {
  bool late = false;  // the start's listing came without the recorder
  std::string paneBefore, prefsBefore, assignBefore;
  std::string paneAfter, prefsAfter, assignAfter;
  bool recordWaited = false;
  int writes = 0;
  std::string writtenOn;
};

std::string Looking() { return LoadResString(IDS_RP_LOOKING); }

TEST(LateRecorderViews, EveryViewOffersTheRecorderOnceItAnswered) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string dir = testsupport::MakeTempDir("lateviews");
  const std::string disc = dir + "/slow.disc";
  // The program's simulated recorder as TESSARO_SIMULATED_ANSWER_DELAY makes it, held by the test so that
  // it answers at once after the write: no question to it outlives the test.
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(disc, simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) << error;
  auto recorder = std::make_shared<simrec::SimRecorder>();
  ASSERT_TRUE(recorder->Load(disc, error)) << error;
  recorder->SetAnswerDelay(kHeld);
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("General", "Initial Plugin", "RAW");
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  const std::string wave = dir + "/song.wav", project = dir + "/song.cpj";
  ASSERT_TRUE(testsupport::WriteFile(wave, ThreeSecondWave()));
  ASSERT_TRUE(testsupport::WriteFile(project, "[Tessaro Project]\r\nDescription=\r\nPlugin=RAW\r\nJob1=RAW 1\r\n\r\n"
                                              "[RAW 1]\r\nFile=" + wave + "\r\nTrack Mode=0\r\n"));
  ScopedScriptedMessages messages;
  ViewsSeen seen;
  const ProgramRun run = RunProgramThen([&] {
    CCDWindow* window = CCDWindow::Get();
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    ASSERT_TRUE(window && doc);
    seen.late = GetRecorderList() == nullptr;
    ASSERT_TRUE(seen.late) << "the recorder answered within the listing's wait: nothing late to look at";
    ASSERT_TRUE(doc->OnOpenDocument(project.c_str()));
    QToolBar* bar = window->EditorToolbar();
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->widgetForAction(bar->actions().at(VIEW_RECORD - 1)), Qt::LeftButton);
    QApplication::processEvents();
    const QList<QWidget*> children = window->RecordContainer()->ChildWindows();
    auto* pane = children.isEmpty() ? nullptr : qobject_cast<CRecordDlg*>(children.front());
    ASSERT_NE(pane, nullptr);
    COptionsSheet prefs(kOptionsPageRecorder, CMainFrame::GetMainFrame());
    prefs.show();
    auto* page = prefs.findChild<PropRecorder*>();
    ASSERT_NE(page, nullptr);
    CRecorderAssignDlg assign(RecorderAssignment{}, CMainFrame::GetMainFrame());
    assign.show();
    QApplication::processEvents();
    const auto prefsText = [page] {
      return page->RecorderCombo()->count() > 0 ? page->RecorderCombo()->currentText().toStdString()
                                                : page->AssignmentText()->text().toStdString();
    };
    seen.paneBefore = pane->RecorderText()->text().toStdString();
    seen.prefsBefore = prefsText();
    seen.assignBefore = assign.DriveCombo()->currentText().toStdString();

    CRecordDlg::SetWriteDiscHook([&](DWORD, DWORD, int) {
      ++seen.writes;
      if (const _q9recengdevice* d = FindRecorder(GetAppSettings().m_recorderIds.front())) seen.writtenOn = d->name;
      recorder->SetAnswerDelay(std::chrono::milliseconds(0));
      return 1;
    });
    QTimer::singleShot(0, [&] {
      seen.recordWaited = seen.writes == 0 && pane->AwaitsRecorder();
      recorder->SetAnswerDelay(std::chrono::milliseconds(0));  // the recorder answers now
    });
    static_cast<QPushButton*>(pane->Control(RC_RECORD))->click();  // waits for the recorder
    CRecordDlg::SetWriteDiscHook(nullptr);
    (void)QTest::qWaitFor([&] { return assign.DriveCombo()->currentText().toStdString() == disc; }, 10000);
    seen.paneAfter = pane->RecorderText()->text().toStdString();
    seen.prefsAfter = prefsText();
    seen.assignAfter = assign.DriveCombo()->currentText().toStdString();
    assign.reject();
    prefs.reject();
  });
  recorder->SetAnswerDelay(std::chrono::milliseconds(0));  // also when the test stopped before the write
  DriveWorker::WaitForDroppedWorkers();
  EXPECT_TRUE(receng::AwaitRecordersAnswered(std::chrono::seconds(60)));
  aspi::ForgetBuses();
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_TRUE(seen.late);
  EXPECT_EQ(seen.paneBefore, Looking());
  EXPECT_EQ(seen.prefsBefore, Looking());
  // The drive the bus scan found is offered as it is, answered or not.
  EXPECT_TRUE(seen.assignBefore == Looking() || seen.assignBefore == disc) << seen.assignBefore;
  EXPECT_TRUE(seen.recordWaited) << "the Record did not wait for the recorder";
  std::string texts;
  for (const MessageRequest& m : messages.Shown()) texts += m.text + "\n";
  EXPECT_EQ(seen.writes, 1) << texts;
  EXPECT_EQ(seen.writtenOn.rfind("VARNU SIMULATED MMC", 0), 0u) << seen.writtenOn;
  EXPECT_EQ(seen.paneAfter.rfind("VARNU SIMULATED MMC", 0), 0u) << seen.paneAfter;
  EXPECT_NE(seen.prefsAfter.find("VARNU SIMULATED MMC"), std::string::npos) << seen.prefsAfter;
  EXPECT_EQ(seen.assignAfter, disc);
  EXPECT_EQ(texts.find(LoadResString(IDS_RP_NO_RECORDER)), std::string::npos) << texts;
}

}  // namespace
