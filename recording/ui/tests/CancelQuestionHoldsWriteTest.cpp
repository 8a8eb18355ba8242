// The cancel question holds the write: while "Do you really want to cancel?" is open the recorder is sent
// no block and no further pass begins; Yes ends the write before anything more reaches the disc. Driven
// from the record pane through the progress window and the program's message boxes, the recorder writing
// at a drive's pace.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AppSettings.h"
#include "CDJobRAW.h"
#include "CMsgBoxDlg.h"
#include "CMsgBoxService.h"
#include "DialogTextIds.h"
#include "CProgressDlg.h"
#include "CRecordDlg.h"
#include "GuiBridge.h"
#include "DriveWorker.h"
#include "HeldRecorder.h"
#include "ProjectHold.h"
#include "MessageService.h"
#include "RecorderList.h"
#include "RecordingJobs.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "WriteThread.h"

namespace {

// The simulated bus as the engine reaches it: counts the blocks of every WRITE command and, when asked,
// holds the first command another thread than the window's sends until it is released.
class WatchedBus : public aspi::ScsiBus {
 public:
  explicit WatchedBus(std::shared_ptr<aspi::ScsiBus> inner) : inner_(std::move(inner)) {}
  std::string Identifier() const override { return inner_->Identifier(); }
  bool HasTarget(BYTE target, BYTE lun) const override { return inner_->HasTarget(target, lun); }
  std::string DevicePath(BYTE target, BYTE lun) const override { return inner_->DevicePath(target, lun); }
  aspi::ExecOutcome Execute(BYTE target, BYTE lun, aspi::Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                            DWORD length, DWORD timeoutMs) override {
    if (std::this_thread::get_id() != window_) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (holding_) {
        held_ = true;
        released_.wait(lock, [&] { return !holding_; });
      }
    }
    if (cdbLength >= 10 && cdb[0] == 0x2A) written_ += long(cdb[7]) << 8 | cdb[8];
    return inner_->Execute(target, lun, dir, cdb, cdbLength, data, length, timeoutMs);
  }
  long Written() const { return written_; }
  void HoldWorker() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
    held_ = false;
  }
  bool WorkerHeld() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      holding_ = false;
    }
    released_.notify_all();
  }

 private:
  std::shared_ptr<aspi::ScsiBus> inner_;
  const std::thread::id window_ = std::this_thread::get_id();
  std::atomic<long> written_{0};
  std::mutex mutex_;
  std::condition_variable released_;
  bool holding_ = false, held_ = false;
};

constexpr int kBlocks = 3000;  // the track: about two seconds at the drive's pace

QPushButton* ButtonOf(QWidget* box, UINT textId) {
  for (QPushButton* b : box->findChildren<QPushButton*>())
    if (b->text().toStdString() == LoadResString(textId)) return b;
  return nullptr;
}

// What one write showed: the blocks sent when the cancel question came up and just before it was answered,
// and every other box's text.
struct Observed {
  long atQuestion = -1, beforeAnswer = -1;
  std::vector<std::string> boxes;
};

class CancelQuestion : public ::testing::Test {
 protected:
  void SetUp() override {
    SetResourceLanguage("en");
    RegisterRecordingJobs();
    RegisterWriteWorker();
    InstallMsgBoxService();
    InstallWriteWindows();
    recorder = MakeHeldRecorder(simrec::Medium::kCdR, disc);
    ASSERT_TRUE(recorder);
    recorder->SetPace(0.2);  // 4x: about 1500 blocks a second
    bus = std::make_shared<WatchedBus>(aspi::MakeSimulatedBus({recorder}));
    aspi::SetBuses({bus});
    ForgetRecorderList();
    ASSERT_TRUE(RefreshRecorderList(TRUE));
    const std::string dir = testsupport::MakeTempDir("question");
    ASSERT_TRUE(testsupport::WriteFile(dir + "/data.iso", std::string(kBlocks * 2048, 'q')));
    auto* job = new CCDJobRAW;
    ASSERT_TRUE(job->Create("RAW"));
    doc.Jobs().push_back(job);
    ZEB_TRACKINFO* table = nullptr;
    doc.GetTracks(&table, FALSE, 0);
    ASSERT_TRUE(job->TakeDroppedFile(dir + "/data.iso", 0));
    CAppSettings& s = GetAppSettings();
    s.m_recorderIds = {0};
    s.m_recorderCount = 1;
    s.m_speed = 0x08;  // 4x
    s.m_fullImage = FALSE;
    clock.start();
  }
  void TearDown() override {
    RemoveWriteWindows();
    RemoveMsgBoxService();
    doc.DeleteContents();
    DeselectRecorder();
    DriveWorker::WaitForDroppedWorkers();  // the pane's last question to the recorder
    ForgetRecorderList();
    aspi::SetBuses({});
  }

  // Records from the pane with the test choice given, once the pane knows its recorder (beforeRecord runs
  // then). Cancel is clicked once cancelNow() says so; the question stays open while the drive would write
  // some 750 blocks, then Yes is clicked. Every other box is answered OK.
  Observed Record(int testChoice, const std::function<bool()>& cancelNow, const std::function<void()>& onQuestion = {},
                  const std::function<void()>& beforeRecord = {}) {
    Observed seen;
    bool clicked = false;
    QElapsedTimer open;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (auto* box = dynamic_cast<CMsgBoxDlg*>(QApplication::activeModalWidget()); box && box->isVisible()) {
        if (box->m_strMessage != LoadResString(IDS_WR_CANCEL_QUESTION)) {
          seen.boxes.push_back(box->m_strMessage);
          lastBoxAt = clock.elapsed();
          heldAtLastBox = ProjectHeld();
          QTest::mouseClick(ButtonOf(box, kIdsOkText), Qt::LeftButton);
        } else if (seen.atQuestion < 0) {
          seen.atQuestion = bus->Written();
          open.start();
          if (onQuestion) onQuestion();
        } else if (open.elapsed() >= 500) {
          seen.beforeAnswer = bus->Written();
          QTest::mouseClick(ButtonOf(box, kIdsMsgBoxYes), Qt::LeftButton);
        }
        return;
      }
      if (clicked || !cancelNow()) return;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = dynamic_cast<CProgressDlg*>(w); progress && progress->isVisible() &&
                                                             progress->CancelButton()->isEnabled()) {
          clicked = true;
          // The question runs its own loop: the click comes from a call of its own, not from this one.
          QPointer<QPushButton> cancel = progress->CancelButton();
          QTimer::singleShot(0, [cancel] {
            if (cancel) QTest::mouseClick(cancel, Qt::LeftButton);
          });
        }
    });
    watch.start(10);
    CRecordDlg pane;
    pane.SetActive(TRUE);
    pane.TestRadio(testChoice)->click();
    pane.FinalizeRadio(0)->click();
    static_cast<QRadioButton*>(pane.Control(RC_TAO))->click();
    pane.CopiesSpin()->setValue(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pane.AwaitsRecorder(); }, 30000));
    if (beforeRecord) beforeRecord();
    result = pane.OnRecord();
    watch.stop();
    recorder->SetTray(simrec::Tray::kClosed);  // the ejected disc goes back in
    return seen;
  }

  std::shared_ptr<simrec::SimRecorder> recorder;
  std::shared_ptr<WatchedBus> bus;
  std::string disc;
  CTessaroDoc doc;
  int result = -1;
  QElapsedTimer clock;
  qint64 lastBoxAt = -1;       // when the last box other than the question was answered (clock)
  bool heldAtLastBox = false;  // and whether the project was held then
};

}  // namespace

// Cancel in the middle of the test pass of "Simulate writing once, then write": the test pass stops under
// the question, Yes ends it, and the real pass never starts. A second and a third write of the same run
// go the same way on the same disc (a drive forgets a test write when its tray opens).
TEST_F(CancelQuestion, HoldsTheTestPassAndYesNeverReachesTheRealPass) {
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("write " + std::to_string(run));
    const long before = bus->Written();
    const Observed seen = Record(kTestThenWrite, [&] { return bus->Written() - before >= 1000; });
    ASSERT_GE(seen.atQuestion, 0) << "the question came";
    EXPECT_LE(seen.beforeAnswer - seen.atQuestion, 128) << "at most the write under way when it was asked";
    EXPECT_LT(seen.beforeAnswer - before, kBlocks) << "the test pass did not end under the question";
    EXPECT_EQ(seen.boxes, std::vector<std::string>{"The writing process has been aborted"});
    EXPECT_EQ(result, 0) << "a cancelled write is not written";
    EXPECT_TRUE(recorder->Disc().Blank()) << "the real pass never began";
  }
}

// A question opened before the recorder was sent its first block (here: while the worker's first command
// to the recorder is under way) holds the write itself: nothing is written until it is answered, and Yes
// leaves the disc blank.
TEST_F(CancelQuestion, HoldsAWriteThatBeganUnderTheQuestion) {
  const Observed seen =
      Record(kWriteNow, [&] { return bus->WorkerHeld(); }, [&] { bus->Release(); }, [&] { bus->HoldWorker(); });
  ASSERT_GE(seen.atQuestion, 0) << "the question came";
  EXPECT_EQ(seen.beforeAnswer, 0) << "nothing is written while the question is open";
  EXPECT_EQ(seen.boxes, std::vector<std::string>{"The writing process has been aborted"});
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(recorder->Disc().Blank());
}

namespace {

// A write cancelled on a drive slow to answer (each command takes seconds): once the closing box was
// answered the write is over at once, and nothing keeps the project (File > Exit, New, Open) after it.
TEST_F(CancelQuestion, NothingHoldsTheProjectOnceTheClosingBoxWasAnswered) {
  const long before = bus->Written();
  const Observed seen = Record(kTestThenWrite, [&] { return bus->Written() - before >= 1000; },
                               [&] { recorder->SetAnswerDelay(std::chrono::seconds(5)); });
  const qint64 returned = clock.elapsed();
  recorder->SetAnswerDelay(std::chrono::milliseconds(0));
  ASSERT_EQ(seen.boxes, std::vector<std::string>{"The writing process has been aborted"});
  EXPECT_TRUE(heldAtLastBox) << "the write let its project go before its end";
  EXPECT_LT(returned - lastBoxAt, 4500) << "the write went on with the drive after its closing box";
  EXPECT_FALSE(ProjectHeld());
  EXPECT_EQ(result, 0);
}

}  // namespace
