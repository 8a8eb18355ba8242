// Opening a job's editor while the source browser shows its thumbnail list reads the shown folder again;
// the other views are left as they are.
#include <QTest>
#include <memory>

#include "AppSettings.h"
#include "BrowserHome.h"
#include "CSourceBrowserWnd.h"
#include "CTessaroView.h"
#include "DocumentHostQt.h"
#include "MainFrame.h"
#include "MountTable.h"
#include "PaneFixture.h"
#include "ProjectWindow.h"
#include "ScopedEnv.h"
#include "SourceRowsModel.h"
#include "TestEnv.h"

using namespace doctest;
using namespace panetest;

namespace {

// A main window with the project window and the browser, a temporary home folder holding one file,
// and two jobs: TAUDIO on row 0 and TVIDEO on row 1.
class JobOpensBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCommandRouter().Clear();
    UseWindowJobMakers();
    CTessaroDoc::SetHost(&host_);
    home_ = testsupport::MakeTempDir("home");
    ASSERT_TRUE(testsupport::WriteFile(home_ + "/photo.jpg", "x"));
    UseBrowserHome(env_, home_);
    // Set before the frame is made, because the first half of the test needs the browser to come
    // up in the details view.
    GetAppSettings().m_sourceView = SRCVIEW_DETAILS;
    RegisterProjectWindow();
    RegisterSourceBrowser();
    frame_ = std::make_unique<CMainFrame>();
    frame_->resize(1000, 760);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
    window_ = CCDWindow::Get();
    browser_ = CSourceBrowserWnd::Get();
    ASSERT_NE(window_, nullptr);
    ASSERT_NE(browser_, nullptr);
    // OpenRow uses the row number as the index into Jobs(), so each of these jobs has to give
    // exactly one track row.
    for (const char* id : {"TAUDIO", "TVIDEO"})
      ASSERT_TRUE(CreateJob(types_.Find(id), frame_.get(), window_->JobPane(), -1, GetTrackTableCount(), FALSE,
                            JOBMODE_NEW));
    window_->FillTrackList(true);
    window_->SetViewState(DWORD(VIEW_TRACKLIST));
    ASSERT_TRUE(browser_->SelectPath(home_));
  }
  void TearDown() override {
    // The frame goes before the jobs. A label that dies with its parent window leaves its
    // WindowJob's QPointer null, so no label is deleted twice.
    frame_.reset();
    doc_.DeleteContents();
    SetSourceMountTable("");
    CTessaroDoc::SetHost(nullptr);
    CTessaroView::SetPaneMaker(nullptr);
    CTessaroView::SetSourcePaneMaker(nullptr);
    GetCommandRouter().Clear();
  }
  // Opens the editor of the job of that track row, as Return on the row does.
  void OpenRow(int row) {
    // The second call starts from the editor the first one opened, so the list is brought back
    // before it gets the key.
    window_->SetViewState(DWORD(VIEW_TRACKLIST));
    window_->TrackList()->SelectRow(row);
    QTest::keyClick(window_->TrackList(), Qt::Key_Return);
    ASSERT_EQ(window_->GetActiveJob(), doc_.Jobs()[size_t(row)]);
  }
  // Looks only at the rows the model holds now, so a new file counts once the browser has read the
  // folder again.
  bool Shows(const std::string& name) {
    SourceRowsModel* rows = browser_->Rows();
    for (int r = 0; r < rows->rowCount(); ++r)
      if (rows->Row(r)->GetNameText() == name) return true;
    return false;
  }

  panetest::KeptBrowserSettings keptSettings_;
  testsupport::ScopedEnv env_;
  TestTypes types_;
  CDocumentHostQt host_;
  CTessaroDoc doc_;
  std::unique_ptr<CMainFrame> frame_;
  CCDWindow* window_ = nullptr;
  CSourceBrowserWnd* browser_ = nullptr;
  std::string home_;
};

TEST_F(JobOpensBrowser, ThumbnailListIsReadAgainWhenAnEditorOpens) {
  // In the details view a new file waits for a refresh of its own.
  ASSERT_TRUE(testsupport::WriteFile(home_ + "/later.jpg", "x"));
  OpenRow(0);
  EXPECT_FALSE(Shows("later.jpg"));

  ASSERT_TRUE(frame_->OnCommand(IDC_SRC_PREVIEW));
  ASSERT_NE(browser_->ThumbnailList(), nullptr);
  ASSERT_TRUE(browser_->ThumbnailList()->isVisible());
  // Written after the switch to the thumbnail list, so a reading done by the switch itself cannot
  // explain the row; it has to come from OpenRow(1).
  ASSERT_TRUE(testsupport::WriteFile(home_ + "/newest.jpg", "x"));
  OpenRow(1);
  EXPECT_TRUE(Shows("newest.jpg"));
  EXPECT_TRUE(Shows("later.jpg"));
}

}  // namespace
