// File "Make Disc Image File" in the main window: the wizard hears of it, a job that is not ready stops it
// (shown in the project window when it asks to be), and a track that forbids a write disables the item.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "CRecordDlg.h"
#include "CTessaroView.h"
#include "DocumentHostQt.h"
#include "DocumentWriteCommands.h"
#include "MainFrame.h"
#include "PaneFixture.h"
#include "ProjectWindow.h"
#include "TestEnv.h"
#include "WriteJob.h"

using namespace doctest;
using namespace panetest;

namespace {

class MakeImageCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCommandRouter().Clear();
    UseWindowJobMakers();
    CTessaroDoc::SetHost(&host_);
    RegisterProjectWindow();
    SetImageFileAsker([this](CString&, CString&) {
      ++imageAsked_;
      return FALSE;
    });
    frame_ = std::make_unique<CMainFrame>();
    frame_->SetWizardNotify([this](int code, int number) { wizard_.emplace_back(code, number); });
    frame_->show();
    window_ = CCDWindow::Get();
    ASSERT_NE(window_, nullptr);
    RegisterDocumentWriteCommands(doc_);
    for (const char* id : {"TAUDIO", "TVIDEO"})
      ASSERT_TRUE(CreateJob(types_.Find(id), frame_.get(), window_->JobPane(), -1, GetTrackTableCount(), FALSE,
                            JOBMODE_NEW));
    window_->FillTrackList(true);
  }
  void TearDown() override {
    RemoveDocumentWriteCommands();
    frame_.reset();
    doc_.DeleteContents();
    SetImageFileAsker({});
    CTessaroDoc::SetHost(nullptr);
    CTessaroView::SetPaneMaker(nullptr);
    GetCommandRouter().Clear();
  }
  WindowJob* Job(size_t i) { return static_cast<WindowJob*>(doc_.Jobs()[i]); }
  // Opens the File menu (its items learn their states) and clicks the item when it is enabled.
  bool ClickMenuItem() {
    QAction* item = frame_->menuBar()->findChild<QAction*>(QString("cmd%1").arg(ID_MAKE_DISC_IMAGE_FILE));
    QMenu* menu = nullptr;
    for (QObject* o : item ? item->associatedObjects() : QList<QObject*>())
      if (auto* m = qobject_cast<QMenu*>(o)) menu = m;
    if (!menu) return false;
    menu->popup(frame_->mapToGlobal(QPoint(10, 10)));
    if (!QTest::qWaitForWindowExposed(menu)) return false;
    const bool enabled = item->isEnabled();
    if (enabled) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    else menu->close();
    return enabled;
  }

  TestTypes types_;
  CDocumentHostQt host_;
  CTessaroDoc doc_;
  std::vector<std::pair<int, int>> wizard_;
  std::unique_ptr<CMainFrame> frame_;
  CCDWindow* window_ = nullptr;
  int imageAsked_ = 0;
};

TEST_F(MakeImageCommand, AJobThatIsNotReadyStopsTheCommand) {
  const struct {
    DWORD answer;
    int viewState;
    bool shown;  // the job's own pane
  } cases[] = {{3, VIEW_EDITOR, true}, {1, VIEW_TRACKLIST, false}};
  for (const auto& c : cases) {
    Specs()["TVIDEO"].prepareAnswer = c.answer;
    wizard_.clear();
    Job(0)->calls.clear();
    Job(1)->calls.clear();
    window_->SetActiveJob(Job(0), 1, 0);
    window_->SetViewState(DWORD(VIEW_EDITOR));
    ASSERT_TRUE(ClickMenuItem()) << c.answer;
    EXPECT_EQ(wizard_, (std::vector<std::pair<int, int>>{{3, 1}})) << c.answer;
    EXPECT_EQ(Job(0)->calls, std::vector<std::string>{"PrepareBuild 64"}) << c.answer;
    EXPECT_EQ(Job(1)->calls, std::vector<std::string>{"PrepareBuild 64"}) << c.answer;
    EXPECT_EQ(window_->ViewState(), c.viewState) << c.answer;
    EXPECT_EQ(window_->GetActiveJob(), c.shown ? Job(1) : nullptr) << c.answer;
    if (c.shown) {
      ASSERT_TRUE(Job(1)->label);
      EXPECT_TRUE(Job(1)->label->isVisible());
    }
    EXPECT_EQ(imageAsked_, 0) << "no image is written";
    EXPECT_EQ(GetCurrentWrite(), nullptr);
  }
}

TEST_F(MakeImageCommand, ReadyJobsGoOnToTheImageQuestion) {
  ASSERT_TRUE(ClickMenuItem());
  EXPECT_EQ(imageAsked_, 1);
  EXPECT_EQ(Job(1)->calls.front(), "PrepareBuild 64");
  EXPECT_EQ(window_->ViewState(), VIEW_TRACKLIST);
}

// The record pane's Disc Image button on a project that cannot be written is not silent: the jobs are asked
// as for Record, and the one that is not ready shows itself with its reason.
TEST_F(MakeImageCommand, DiscImageButtonOnAProjectThatCannotBeWrittenSaysWhy) {
  Specs()["TAUDIO"].tracks[0].flags = TF_RED;
  Specs()["TVIDEO"].prepareAnswer = 3;
  window_->FillTrackList(true);
  CRecordDlg pane;
  pane.SetActive(TRUE);
  pane.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
  auto* button = qobject_cast<QPushButton*>(pane.Control(RC_DISC_IMAGE));
  ASSERT_TRUE(button && button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(Job(1)->calls, std::vector<std::string>{"PrepareBuild 64"});
  EXPECT_EQ(window_->GetActiveJob(), Job(1));
  EXPECT_EQ(imageAsked_, 0) << "no image is written";
  Specs()["TAUDIO"].tracks[0].flags = 0;
  Specs()["TVIDEO"].prepareAnswer = 0;
}

TEST_F(MakeImageCommand, ARedTrackDisablesTheItem) {
  Specs()["TAUDIO"].tracks[0].flags = TF_RED;
  window_->FillTrackList(true);
  EXPECT_FALSE(ClickMenuItem());
  Specs()["TAUDIO"].tracks[0].flags = 0;
  window_->FillTrackList(true);
  EXPECT_TRUE(ClickMenuItem());
  EXPECT_EQ(imageAsked_, 1);
}

}  // namespace
