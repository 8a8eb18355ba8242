#include <QAction>
#include <QTest>
#include <QToolBar>

#include "BrowserHome.h"
#include "CMeterStatusBar.h"
#include "CPaneCaption.h"
#include "HostCallbacks.h"
#include "CTessaroView.h"
#include "DocumentHostQt.h"
#include "MainFrame.h"
#include "PaneFixture.h"
#include "ProjectWindow.h"
#include "TestEnv.h"

using namespace doctest;
using namespace panetest;

namespace {

class ViewStateTest : public PaneTest {
 protected:
  void SetUp() override {
    GetAppSettings().m_destButtons = 1;
    PaneTest::SetUp();
  }
  void Click(int state) {
    QToolBar* bar = window_->EditorToolbar();
    ASSERT_NE(bar, nullptr);
    QAction* action = bar->actions().at(state - 1);
    QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
  }
  WindowJob* Job(size_t i) { return static_cast<WindowJob*>(doc_.Jobs()[i]); }
};

// No job carries artwork: the Artwork button, its menu item and its command lead nowhere.
TEST_F(ViewStateTest, ArtworkIsOffWhereNoJobHasArtwork) {
  UseWindowJobs();
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  QAction* artwork = window_->EditorToolbar()->actions().at(VIEW_ARTWORK - 1);
  EXPECT_FALSE(artwork->isEnabled());
  Click(VIEW_ARTWORK);
  EXPECT_EQ(window_->ViewState(), VIEW_TRACKLIST);
  CCmdUI ui;
  ui.id = IDC_ARTWORK;
  window_->OnUpdateCommand(ui);
  EXPECT_FALSE(ui.enabled);
  window_->OnCommand(IDC_ARTWORK);
  window_->SetViewState(DWORD(VIEW_ARTWORK));
  EXPECT_EQ(window_->ViewState(), VIEW_TRACKLIST);
  EXPECT_EQ(window_->PlaceholderText(), "");
}

TEST_F(ViewStateTest, ToolbarSwitchesBetweenListEditorAndRecordPanel) {
  UseWindowJobs();
  AddJobs({"TAUDIO", "TVIDEO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  EXPECT_EQ(window_->CaptionText(), "Tracks in current project");
  window_->TrackList()->SelectRow(1);
  Click(VIEW_EDITOR);
  EXPECT_EQ(window_->ViewState(), VIEW_EDITOR);
  EXPECT_EQ(window_->GetActiveJob(), Job(1));
  EXPECT_EQ(Job(1)->activated, std::vector<int>{1});
  ASSERT_TRUE(Job(1)->label);
  EXPECT_TRUE(Job(1)->label->isVisible());
  EXPECT_EQ(Job(1)->label->size(), window_->JobPane()->size());
  EXPECT_TRUE(window_->ButtonWord(VIEW_EDITOR) & BTN_CHECKED);

  Click(VIEW_RECORD);
  EXPECT_EQ(window_->ViewState(), VIEW_RECORD);
  EXPECT_EQ(window_->GetActiveJob(), nullptr);
  EXPECT_EQ(Job(1)->deactivations, 1);
  EXPECT_EQ(window_->PlaceholderText(), "The record panel is not available yet.");
  EXPECT_EQ(window_->CaptionText(), "Disc Properties and Recording Settings");

  Click(VIEW_TRACKLIST);
  EXPECT_EQ(window_->ViewState(), VIEW_TRACKLIST);
  EXPECT_EQ(window_->PlaceholderText(), "");
  EXPECT_EQ(window_->TrackList()->RowCount(), 2);
}

TEST_F(ViewStateTest, StateRequestsFollowTheButtonWords) {
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  // The file-system editor needs a data-disc job; the Editor needs a job with a window.
  EXPECT_EQ(window_->SetViewState(DWORD(VIEW_FILESYSTEM)), VIEW_TRACKLIST);
  window_->EnableTracksButton(false);
  EXPECT_EQ(window_->SetViewState(DWORD(VIEW_TRACKLIST)), VIEW_RECORD);
  window_->EnableTracksButton(true);
  EXPECT_EQ(window_->SetViewState(DWORD(VIEW_TRACKLIST)), VIEW_TRACKLIST);
  // The document's request after an open re-enters the shown state.
  window_->TrackList()->clear();
  window_->OnCommandCode(IDC_TRACKS, kCodeReenter);
  EXPECT_EQ(window_->TrackList()->RowCount(), 1);
}

TEST_F(ViewStateTest, ActivationRefusesWindowlessTracksAndBoundsTheTrackNumber) {
  UseWindowJobs();
  Specs()["TVIDEO"].tracks[0].flags = TF_NOWINDOW;
  AddJobs({"TVIDEO", "TAUDIO", "TLAST"});
  // Track 99 of a one-track job stands for its first track, which has no window.
  EXPECT_EQ(window_->SetActiveJob(Job(0), 99, 0), nullptr);
  EXPECT_EQ(window_->GetActiveJob(), nullptr);
  EXPECT_TRUE(Job(0)->activated.empty());
  // Next and previous skip jobs without a window.
  EXPECT_EQ(window_->FindNeighbourJob(true, false), Job(1));
  EXPECT_EQ(window_->ViewState(), VIEW_EDITOR);
  EXPECT_EQ(window_->FindNeighbourJob(true, false), Job(2));
  EXPECT_EQ(window_->FindNeighbourJob(false, true), Job(1));
  EXPECT_EQ(window_->FindNeighbourJob(true, false), nullptr);
  EXPECT_EQ(window_->ViewState(), VIEW_TRACKLIST);
}

struct Rule {
  UINT id;
  bool enabled;
  bool checked;
  const char* text;  // null: not set
};

void ExpectRules(CCDWindow& window, std::initializer_list<Rule> rules, const char* where) {
  for (const Rule& rule : rules) {
    CCmdUI ui;
    ui.id = rule.id;
    window.OnUpdateCommand(ui);
    SCOPED_TRACE(std::string(where) + " id " + std::to_string(rule.id));
    EXPECT_TRUE(ui.handled);
    EXPECT_EQ(ui.enabled, rule.enabled);
    EXPECT_EQ(ui.checked, rule.checked);
    if (rule.text) {
      EXPECT_EQ(ui.text, rule.text);
    }
  }
}

TEST_F(ViewStateTest, UpdateRules) {
  UseWindowJobs();
  Specs()["TVIDEO"].tracks[0] = TrackSpec{TM_CDDA, 500, TF_NOWINDOW | TF_HASPROPS, 6};
  AddJobs({"TAUDIO", "TVIDEO", "TLAST"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->TrackList()->SelectRow(0);
  ExpectRules(*window_,
              {{IDC_VIEW_TRACKS_TOGGLE, true, false, "Track &Editor"},
               {IDC_VIEW_TRACKS_CHECK, false, true, nullptr},
               {IDC_EDITOR_ITEM, true, false, nullptr},
               {IDC_MOVE_UP, false, false, nullptr},
               {IDC_MOVE_DOWN, true, false, nullptr},
               {IDC_DELETE, true, false, nullptr},
               {IDC_PROPERTIES, false, false, nullptr},
               {IDC_TRACK_PROPERTIES, false, false, nullptr},
               {IDC_TRACKS, true, true, nullptr},
               {IDC_EDITOR, true, false, "&Editor\tCtrl+E"},
               {IDC_DISC_PROPERTIES, false, false, nullptr},
               {IDC_NEXT_JOB, true, false, nullptr},
               {IDC_PREVIOUS_JOB, true, false, nullptr},
               {IDC_DOCK_TOOLBAR, true, true, nullptr}},
              "first row");
  CCmdUI fileSystem;
  fileSystem.id = IDC_FILESYSTEM;
  fileSystem.fromMenu = true;  // out of every menu (its key, Ctrl+D, stays)
  window_->OnUpdateCommand(fileSystem);
  EXPECT_TRUE(fileSystem.removed);

  // A track with a properties dialog and no window: the Editor button reads "Properties".
  window_->TrackList()->SelectRow(1);
  EXPECT_EQ(window_->EditorLabel(), "Properties");
  ExpectRules(*window_,
              {{IDC_EDITOR_ITEM, false, false, nullptr},
               {IDC_PROPERTIES, true, false, nullptr},
               {IDC_TRACK_PROPERTIES, true, false, nullptr},
               {IDC_MOVE_UP, true, false, nullptr},
               {IDC_EDITOR, true, false, "&Properties\tCtrl+E"}},
              "properties row");

  // With an active job the list commands are the job's and the view commands turn around.
  window_->TrackList()->SelectRow(0);
  window_->OnCommand(IDC_EDITOR);
  ASSERT_EQ(window_->ViewState(), VIEW_EDITOR);
  ExpectRules(*window_,
              {{IDC_VIEW_TRACKS_TOGGLE, true, false, "Track &List"},
               {IDC_VIEW_TRACKS_CHECK, true, false, nullptr},
               {IDC_MOVE_UP, false, false, nullptr},
               {IDC_DELETE, false, false, nullptr},
               {IDC_EDITOR, true, true, nullptr},
               {IDC_TRACKS, true, false, nullptr},
               {IDC_NEXT_JOB, true, false, nullptr},
               {IDC_PREVIOUS_JOB, false, false, nullptr}},
              "editor");
}

// The program's own wiring: the main view gets the project window, and an opened project shows its
// tracks and its time in the status bar.
TEST(ProjectWindowInMainWindow, OpenedProjectShowsTracksAndTime) {
  panetest::KeptBrowserSettings kept;  // the caption's button below changes them
  TestTypes types;
  Specs()["TVIDEO"].tracks[0] = TrackSpec{TM_CDXA, 4500, 0, 2};
  CDocumentHostQt host;
  CTessaroDoc::SetHost(&host);
  RegisterProjectWindow();
  {
    CTessaroDoc doc;
    CMainFrame frame;
    frame.show();
    CCDWindow* window = CCDWindow::Get();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(frame.View()->CDWindow(), static_cast<ICDWindow*>(window));
    ASSERT_TRUE(CreateJob(types.Find("TVIDEO"), &frame, window->JobPane(), -1, 0, FALSE, JOBMODE_NEW));
    ASSERT_TRUE(CreateJob(types.Find("TAUDIO"), &frame, window->JobPane(), -1, 1, FALSE, JOBMODE_NEW));
    const std::string path = testsupport::MakeTempDir() + "/two.CPJ";
    ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    doc.DeleteContents();
    window->FillTrackList(true);
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    // The rows and the status bar follow the opened project; waited for, not given a moment.
    (void)QTest::qWaitFor([&] {
      return window->TrackList()->RowCount() == 2 &&
             frame.MeterStatusBar()->GetPaneText(2).find("Time: 01:13:25") != std::string::npos;
    }, 5000);
    EXPECT_EQ(window->TrackList()->RowCount(), 2);
    EXPECT_EQ(window->TrackList()->topLevelItem(1)->text(0).toStdString(), "02: Test Audio");
    EXPECT_NE(frame.MeterStatusBar()->GetPaneText(2).find("Time: 01:13:25"), std::string::npos)
        << frame.MeterStatusBar()->GetPaneText(2);
    EXPECT_EQ(frame.MeterStatusBar()->GetPaneText(3), "OK");

    // The caption's button hides the source browser and then offers to restore it.
    const BOOL maximized = GetAppSettings().m_destMaximized;
    QTest::mouseClick(window->Caption()->Button(), Qt::LeftButton);
    EXPECT_NE(GetAppSettings().m_destMaximized, maximized);
    EXPECT_EQ(window->Caption()->Button()->text(), GetAppSettings().m_destMaximized ? "res" : "max");
    doc.DeleteContents();
  }
  CTessaroDoc::SetHost(nullptr);
  CTessaroView::SetPaneMaker(nullptr);
}

}  // namespace

namespace {

class DiscPropertiesJob : public WindowJob {
 public:
  int DiscPropertiesDialog(int) override { return ++shown; }
  int shown = 0;
};

// The project type's row opens the disc properties of the job whose track heads the project.
TEST_F(ViewStateTest, TypeRowOpensTheDiscProperties) {
  SetJobMaker(JobClass::Dll, [] { return new DiscPropertiesJob; });
  Specs()["TAUDIO"].tracks[0].flags = TF_MAIN2;
  doc_.m_pProjectType = types_.Find("TAUDIO");
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  ASSERT_EQ(Column(0), (std::vector<std::string>{"Test Audio", "01: Test Audio"}));
  CCmdUI ui;
  ui.id = IDC_DISC_PROPERTIES;
  window_->OnUpdateCommand(ui);
  EXPECT_TRUE(ui.enabled);
  window_->TrackList()->SelectRow(0);
  QTest::keyClick(window_->TrackList(), Qt::Key_Return);
  auto* job = static_cast<DiscPropertiesJob*>(doc_.Jobs()[0]);
  EXPECT_EQ(job->shown, 1);
  window_->OnCommand(IDC_DISC_PROPERTIES);
  EXPECT_EQ(job->shown, 2);
  EXPECT_EQ(window_->ViewState(), VIEW_TRACKLIST);
}

}  // namespace

namespace {

// A job that goes while it is active or listed leaves nothing behind that points at it.
TEST_F(ViewStateTest, DeletedJobIsDroppedByTheWindow) {
  UseWindowJobs();
  AddJobs({"TAUDIO", "TVIDEO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->TrackList()->SelectRow(1);
  window_->OnCommand(IDC_EDITOR);
  CCDJob* job = doc_.Jobs()[1];
  ASSERT_EQ(window_->GetActiveJob(), job);
  doc_.DeleteJob(job);
  EXPECT_EQ(window_->GetActiveJob(), nullptr);
  for (const TrackRow& row : window_->Rows()) EXPECT_NE(row.job, job);
  for (UINT id : {IDC_PROPERTIES, IDC_DELETE, IDC_EDITOR_ITEM, IDC_MOVE_UP, IDC_TRACK_PROPERTIES}) {
    CCmdUI ui;
    ui.id = id;
    window_->OnUpdateCommand(ui);
  }
  EXPECT_EQ(HostGetTrackItemState(1, 2, 1, 0x2), -1);
  window_->OnCommand(IDC_TRACKS);
  EXPECT_EQ(window_->TrackList()->RowCount(), 1);
}

}  // namespace

namespace {

// Opening the type row of a project without tracks makes the project's first job and opens its editor.
TEST_F(ViewStateTest, TypeRowOfAnEmptyProjectMakesAndOpensItsFirstJob) {
  UseWindowJobs();
  doc_.m_pProjectType = types_.Find("TVIDEO");
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  ASSERT_EQ(Column(0), std::vector<std::string>{"Test Video"});
  window_->TrackList()->SelectRow(0);
  QTest::keyClick(window_->TrackList(), Qt::Key_Return);
  ASSERT_EQ(JobOrder(), std::vector<std::string>{"TVIDEO"});
  EXPECT_EQ(Job(0)->notifies.front(), 501);
  EXPECT_EQ(window_->GetActiveJob(), Job(0));
  EXPECT_EQ(window_->ViewState(), VIEW_EDITOR);
}

}  // namespace
