// Record from the pane onto a simulated CD-R: a test write, then the write of two copies, the second on
// a new disc; the write pipeline runs to its closing message and both discs hold the track, finalized as
// the pane chose.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "AppSettings.h"
#include "CDJobRAW.h"
#include "CMsgBoxService.h"
#include "CProgressDlg.h"
#include "DiscCommands.h"
#include "DriveWorker.h"
#include "GuiBridge.h"
#include "CRecordDlg.h"
#include "HeldRecorder.h"
#include "MessageService.h"
#include "RecorderJobHooks.h"
#include "RecorderList.h"
#include "RecordingJobs.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "WriteThread.h"

namespace {

simrec::SimDisc DiscOf(const std::string& path) {
  simrec::DiscFile file;
  std::string error;
  EXPECT_TRUE(file.Open(path, error)) << error;
  return file.Disc();
}

TEST(RecordFromPane, TestWriteThenTwoCopiesOnASimulatedCdR) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  RegisterRecordingJobs();
  std::string firstDisc;
  std::shared_ptr<simrec::SimRecorder> recorder = MakeHeldRecorder(simrec::Medium::kCdR, firstDisc);
  ASSERT_TRUE(recorder);
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ForgetRecorderList();
  ASSERT_TRUE(RefreshRecorderList(TRUE));

  const std::string dir = testsupport::MakeTempDir("frompane");
  std::string data(100 * 2048, 0);
  for (int b = 0; b < 100; ++b) std::memset(&data[size_t(b) * 2048], 'a' + b % 26, 2048);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/data.iso", data));
  CTessaroDoc doc;
  auto* job = new CCDJobRAW;
  ASSERT_TRUE(job->Create("RAW"));
  doc.Jobs().push_back(job);
  ZEB_TRACKINFO* table = nullptr;
  doc.GetTracks(&table, FALSE, 0);
  ASSERT_TRUE(job->TakeDroppedFile(dir + "/data.iso", 0));

  // The second copy asks for a new disc: a blank CD-R goes into the recorder.
  std::vector<std::string> discs{firstDisc};
  RecorderJobHooks hooks;
  hooks.askForDisc = [&](const NewDiscAsk&) {
    std::string path, error;
    if (!MakeHeldRecorder(simrec::Medium::kCdR, path) || !recorder->Load(path, error)) return FALSE;
    discs.push_back(path);
    return TRUE;
  };
  SetRecorderJobHooks(hooks);

  CAppSettings& s = GetAppSettings();
  s.m_speed = -1;
  s.m_fullImage = FALSE;
  {
    CRecordDlg pane;
    pane.SetActive(TRUE);
    ASSERT_TRUE(pane.Control(RC_RECORD)->isEnabled());
    pane.TestRadio(kTestThenWrite)->click();
    pane.FinalizeRadio(0)->click();
    static_cast<QRadioButton*>(pane.Control(RC_TAO))->click();
    pane.CopiesSpin()->setValue(2);
    EXPECT_EQ(pane.OnRecord(), 1);
  }
  SetRecorderJobHooks({});
  std::vector<std::string> texts;
  for (const MessageRequest& m : messages.Shown()) texts.push_back(m.text);
  EXPECT_EQ(texts, std::vector<std::string>{"Write process completed successfully"});
  EXPECT_TRUE(s.m_testWrite);
  EXPECT_EQ(s.m_copies, 2);
  ASSERT_EQ(discs.size(), 2u) << "two copies, one new disc";
  DriveWorker::WaitForDroppedWorkers();  // the pane's last question to the recorder
  recorder.reset();
  aspi::SetBuses({});
  ForgetRecorderList();
  for (const std::string& path : discs) {
    SCOPED_TRACE(path);
    const simrec::SimDisc disc = DiscOf(path);
    ASSERT_EQ(disc.tracks.size(), 1u);
    EXPECT_GE(disc.tracks[0].length, 100);
    EXPECT_TRUE(disc.finalized) << "the pane's finalize choice reached the write";
  }
  doc.DeleteContents();
}

// A write at a drive's pace under the progress window: while the recorder writes and closes the disc the
// window thread keeps running, and the toolbar's and the record pane's questions to the engine are
// answered at once.
TEST(RecordFromPane, WriteAtADrivesPaceLeavesTheWindowAnswering) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  RegisterRecordingJobs();
  RegisterWriteWorker();
  InstallQtGuiInvoker();
  InstallWriteWindows();
  std::string disc;
  std::shared_ptr<simrec::SimRecorder> recorder = MakeHeldRecorder(simrec::Medium::kCdR, disc);
  ASSERT_TRUE(recorder);
  recorder->SetPace(0.3);  // the closing of the disc: about a second
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  ForgetRecorderList();
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  const std::string dir = testsupport::MakeTempDir("paced");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/data.iso", std::string(2000 * 2048, 'p')));
  CTessaroDoc doc;
  auto* job = new CCDJobRAW;
  ASSERT_TRUE(job->Create("RAW"));
  doc.Jobs().push_back(job);
  ZEB_TRACKINFO* table = nullptr;
  doc.GetTracks(&table, FALSE, 0);
  ASSERT_TRUE(job->TakeDroppedFile(dir + "/data.iso", 0));
  CAppSettings& s = GetAppSettings();
  s.m_speed = -1;
  s.m_fullImage = FALSE;
  {
    CRecordDlg pane;
    pane.SetActive(TRUE);
    pane.TestRadio(kWriteNow)->click();
    pane.FinalizeRadio(0)->click();
    pane.CopiesSpin()->setValue(1);
    int asked = 0;
    double longest = 0;
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, [&] {
      const auto start = std::chrono::steady_clock::now();
      FirstRecorderCanErase();
      pane.Refresh(0);
      longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      ++asked;
    });
    idle.start(10);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pane.OnRecord(), 1);
    idle.stop();
    WaitForFirstRecorderAnswer();
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              0.3 * simrec::kFirstSessionGap * simrec::kCdBlockBytes / 8467000.0);
    EXPECT_GT(asked, 5);
    EXPECT_LT(longest, 0.5);
  }
  std::vector<std::string> texts;
  for (const MessageRequest& m : messages.Shown()) texts.push_back(m.text);
  EXPECT_EQ(texts, std::vector<std::string>{"Write process completed successfully"});
  RemoveWriteWindows();
  ClearGuiInvoker();
  DriveWorker::WaitForDroppedWorkers();  // the pane's last question to the recorder
  recorder.reset();
  aspi::SetBuses({});
  ForgetRecorderList();
  EXPECT_TRUE(DiscOf(disc).finalized);
  doc.DeleteContents();
}

// After the last block the disc is closed (the lead-in and lead-out written, about a second here): the
// progress window names the step and its bar follows the drive, written track at once and disc at once.
TEST(RecordFromPane, ClosingTheDiscShowsTheLeadOutAndItsProgress) {
  SetResourceLanguage("en");
  ScopedScriptedMessages messages;
  RegisterRecordingJobs();
  RegisterWriteWorker();
  InstallQtGuiInvoker();
  InstallWriteWindows();
  const std::string dir = testsupport::MakeTempDir("closing");
  ASSERT_TRUE(testsupport::WriteFile(dir + "/data.iso", std::string(300 * 2048, 'c')));
  for (const bool atOnce : {false, true}) {
    SCOPED_TRACE(atOnce ? "disc at once" : "track at once");
    std::string disc;
    std::shared_ptr<simrec::SimRecorder> recorder = MakeHeldRecorder(simrec::Medium::kCdR, disc);
    ASSERT_TRUE(recorder);
    recorder->SetPace(0.3);
    aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
    ForgetRecorderList();
    ASSERT_TRUE(RefreshRecorderList(TRUE));
    CTessaroDoc doc;
    auto* job = new CCDJobRAW;
    ASSERT_TRUE(job->Create("RAW"));
    doc.Jobs().push_back(job);
    ZEB_TRACKINFO* table = nullptr;
    doc.GetTracks(&table, FALSE, 0);
    ASSERT_TRUE(job->TakeDroppedFile(dir + "/data.iso", 0));
    GetAppSettings().m_speed = -1;
    GetAppSettings().m_fullImage = FALSE;
    std::set<int> closing;  // the step bar's values while the lead-out is named
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = dynamic_cast<CProgressDlg*>(w); progress && progress->isVisible() && progress->StepLine())
          if (progress->StepLine()->text() == "Writing lead-out") closing.insert(progress->UpperBar()->value());
    });
    look.start(10);
    {
      CRecordDlg pane;
      pane.SetActive(TRUE);
      pane.TestRadio(kWriteNow)->click();
      pane.FinalizeRadio(0)->click();
      static_cast<QRadioButton*>(pane.Control(atOnce ? RC_DAO : RC_TAO))->click();
      pane.CopiesSpin()->setValue(1);
      EXPECT_EQ(pane.OnRecord(), 1);
    }
    look.stop();
    EXPECT_FALSE(closing.empty()) << "the closing step is named";
    EXPECT_TRUE(std::any_of(closing.begin(), closing.end(), [](int v) { return v > 0 && v < 100; }))
        << "its bar moves with the drive";
    DriveWorker::WaitForDroppedWorkers();  // the pane's last question to the recorder
    recorder.reset();
    aspi::SetBuses({});
    ForgetRecorderList();
    EXPECT_TRUE(DiscOf(disc).finalized);
    doc.DeleteContents();
  }
  RemoveWriteWindows();
  ClearGuiInvoker();
}

}  // namespace
