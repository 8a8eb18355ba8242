#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <chrono>
#include <memory>
#include <vector>

#include "AppSettings.h"
#include "CInsertTrackDlg.h"
#include "CMeterSizeDlg.h"
#include "CMeterStatusBar.h"
#include "CTessaroView.h"
#include "DialogDriver.h"
#include "PaneFixture.h"
#include "RecordPaneHost.h"
#include "RecorderList.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "SimRecorder.h"
#include "TestEnv.h"
#include "sessmgr.h"

using namespace doctest;
using namespace panetest;

namespace {

CCmdUI Update(CCDWindow& window, UINT id) {
  CCmdUI ui;
  ui.id = id;
  window.OnUpdateCommand(ui);
  return ui;
}

// Insert Track offers the types that fit before or after the selected track's job and makes a job of
// the chosen one there; a side without any is disabled.
TEST_F(PaneTest, InsertTrackMakesAJobOfTheChosenTypeBesideTheSelection) {
  Specs()["TAUDIO"].tracks = {TrackSpec{}, TrackSpec{}};
  types_.Find("TFIRST")->dwFlags |= PIF_TRACK_FIRST;
  types_.Find("TLAST")->dwFlags |= PIF_TRACK_LAST;
  AddJobs({"TAUDIO", "TLAST"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->TrackList()->SelectRow(0);
  EXPECT_TRUE(Update(*window_, IDC_INSERT).enabled);

  std::vector<std::string> before, after;
  WhenShown<CInsertTrackDlg>([&](CInsertTrackDlg* d) {
    EXPECT_TRUE(d->SideButton(1)->isChecked());
    for (ZEB_PLUGINFO* t : d->TypesFor(0)) before.push_back(t->szTypeId);
    for (ZEB_PLUGINFO* t : d->TypesFor(1)) after.push_back(t->szTypeId);
    d->SideButton(0)->click();
    const auto found = d->List()->findItems("Test Video", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    d->List()->setCurrentItem(found.front());
    d->accept();
  });
  window_->OnCommand(IDC_INSERT);
  // A first-job type fits only in front; a last-job type is there already.
  EXPECT_NE(std::find(before.begin(), before.end(), "TFIRST"), before.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), "TFIRST"), after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), "TLAST"), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), "TVIDEO"), after.end());
  EXPECT_EQ(JobOrder(), (std::vector<std::string>{"TVIDEO", "TAUDIO", "TLAST"}));
  EXPECT_EQ(window_->TrackList()->SelectedRow(), 0);
  EXPECT_EQ(Column(0)[0], "01: Test Video");

  // Cancelled: nothing is made.
  WhenShown<CInsertTrackDlg>([](CInsertTrackDlg* d) { d->reject(); });
  window_->OnCommand(IDC_INSERT);
  EXPECT_EQ(doc_.Jobs().size(), 3u);
}

TEST_F(PaneTest, InsertTrackSideWithoutTypesIsDisabled) {
  AddJobs({"TONLY"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->TrackList()->SelectRow(0);
  // A job that must be alone leaves no place for another.
  EXPECT_FALSE(Update(*window_, IDC_INSERT).enabled);
  CInsertTrackDlg dialog(doc_, 0, 1);
  EXPECT_TRUE(dialog.TypesFor(0).empty());
  EXPECT_TRUE(dialog.TypesFor(1).empty());
  WhenShown<CInsertTrackDlg>([](CInsertTrackDlg* d) {
    EXPECT_FALSE(d->SideButton(0)->isEnabled());
    EXPECT_FALSE(d->SideButton(1)->isEnabled());
    d->accept();  // nothing focused: it stays open
    EXPECT_TRUE(d->isVisible());
    d->reject();
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// A record panel that takes commands.
class CommandPanel : public QWidget, public IRecordPane {
 public:
  using QWidget::QWidget;
  QWidget* Widget() override { return this; }
  void SetActive(BOOL) override {}
  void Refresh(UINT) override {}
  void SetPresets(const RecordPanePresets&) override {}
  bool OnCommand(UINT id) override {
    commands.push_back(id);
    return true;
  }
  bool OnUpdateCommand(CCmdUI& ui) override {
    if (ui.id != 57636) return false;
    ui.Enable(true);
    return true;
  }
  std::vector<UINT> commands;
};

// A job whose context items answer their update requests.
class ContextJob : public CTestJob {
 public:
  int DoContextCommand(LPARAM track, LPARAM id, LPARAM flags, LPARAM ui) override {
    if (flags & 1)
      reinterpret_cast<CCmdUI*>(ui)->Enable(true);
    else
      runs.push_back(int(track) * 100000 + int(id));
    return 1;
  }
  std::vector<int> runs;
};

TEST_F(PaneTest, CommandsReachTheShownPaneAndTheSelectedJob) {
  SetJobMaker(JobClass::Dll, [] { return new ContextJob; });
  Specs()["TAUDIO"].tracks = {TrackSpec{}, TrackSpec{}};
  AddJobs({"TAUDIO"});
  CommandPanel* panel = nullptr;
  SetRecordPaneMaker([&](QWidget* parent) { return panel = new CommandPanel(parent); });
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  // The track list drops commands it does not know.
  EXPECT_FALSE(window_->OnCommand(57636));
  EXPECT_FALSE(Update(*window_, 57636).handled);
  window_->TrackList()->SelectRow(1);
  EXPECT_TRUE(Update(*window_, 32940).enabled);
  window_->OnCommand(32940);
  EXPECT_EQ(static_cast<ContextJob*>(doc_.Jobs()[0])->runs, std::vector<int>{2 * 100000 + 32940});

  window_->SetViewState(DWORD(VIEW_RECORD));
  EXPECT_TRUE(window_->OnCommand(57636));
  EXPECT_TRUE(window_->OnCommand(32961));
  EXPECT_TRUE(Update(*window_, 57636).enabled);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->commands, (std::vector<UINT>{57636, 32961}));
  SetRecordPaneMaker(nullptr);

  // "Display in CD window" turns the docked editor toolbars on and off and tells every job.
  const BOOL docked = GetAppSettings().m_dockEditorToolbar;
  window_->OnCommand(IDC_DOCK_TOOLBAR);
  EXPECT_NE(GetAppSettings().m_dockEditorToolbar, docked);
  EXPECT_EQ(Update(*window_, IDC_DOCK_TOOLBAR).checked, bool(GetAppSettings().m_dockEditorToolbar));
  const std::vector<int>& notifies = static_cast<ContextJob*>(doc_.Jobs()[0])->notifies;
  EXPECT_EQ(notifies.back(), 400 + int(GetAppSettings().m_dockEditorToolbar));
  window_->OnCommand(IDC_DOCK_TOOLBAR);
}

// A disc that comes into the chosen recorder sets the capacity gauge to its size. The drive is asked on a
// worker: with a drive that takes its time the window goes on at once and the gauge follows the answer.
TEST_F(PaneTest, MediumArrivalSetsTheGaugeToTheDiscSize) {
  const std::string dir = testsupport::MakeTempDir();
  std::string error;
  ASSERT_TRUE(simrec::DiscFile::Create(dir + "/blank", simrec::MakeBlankDisc(simrec::Medium::kCdR), error));
  auto recorder = std::make_shared<simrec::SimRecorder>();
  ASSERT_TRUE(recorder->Load(dir + "/blank", error)) << error;
  aspi::SetBuses({aspi::MakeSimulatedBus({recorder})});
  sessmgr::RescanDrives();
  ForgetRecorderList();
  // The chosen recorder is put back afterwards: a later test's drive at the same address is no recorder.
  struct KeptRecorders {
    std::vector<DWORD> ids = GetAppSettings().m_recorderIds;
    int count = GetAppSettings().m_recorderCount;
    ~KeptRecorders() {
      GetAppSettings().m_recorderIds = ids;
      GetAppSettings().m_recorderCount = count;
    }
  } kept;
  GetAppSettings().m_recorderIds = {0};
  GetAppSettings().m_recorderCount = 1;
  ASSERT_TRUE(RefreshRecorderList(TRUE));
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  EXPECT_EQ(window_->MeterSize(), 333000u);
  recorder->SetAnswerDelay(std::chrono::seconds(10));
  EXPECT_TRUE(window_->OnDeviceChange());
  EXPECT_TRUE(window_->AsksDrive()) << "the window waited for the drive";
  EXPECT_EQ(window_->MeterSize(), 333000u);
  recorder->SetAnswerDelay(std::chrono::milliseconds(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->AsksDrive(); }, 30000));
  EXPECT_EQ(window_->MeterSize(), 359849u);
  ForgetRecorderList();
  aspi::SetBuses({});
  sessmgr::RescanDrives();
}

}  // namespace

namespace {

// A job that puts one context item into the menu it is given.
class MenuItemJob : public CTestJob {
 public:
  int QueryContextMenu(LPARAM, LPARAM menu, LPARAM first, LPARAM, LPARAM, LPARAM) override {
    auto* m = reinterpret_cast<QMenu*>(menu);
    m->addSeparator();
    m->addAction("Job item")->setData(uint(first));
    m->addSeparator();
    return 1;
  }
};

// The Tracks menu gets the selected track's job items while the track list is shown, each time afresh.
TEST_F(PaneTest, TracksMenuTakesTheSelectedJobsItems) {
  SetJobMaker(JobClass::Dll, [] { return new MenuItemJob; });
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  window_->TrackList()->SelectRow(0);
  QMenu menu;
  menu.addAction("Move Up");
  auto texts = [&menu] {
    std::vector<std::string> t;
    for (QAction* a : menu.actions()) t.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return t;
  };
  window_->OnInitMenuPopup(&menu);
  window_->OnInitMenuPopup(&menu);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Move Up", "-", "Job item"}));
  window_->SetViewState(DWORD(VIEW_RECORD));
  window_->OnInitMenuPopup(&menu);
  EXPECT_EQ(texts(), std::vector<std::string>{"Move Up"});
}

// The size chosen in the CD Meter Size dialog becomes the project window's full-disc size.
TEST_F(PaneTest, MeterSizeDialogSetsTheWindowsGauge) {
  CTessaroView view;
  view.SetCDWindow(nullptr, window_.get());
  AddJobs({"TAUDIO"});
  window_->SetViewState(DWORD(VIEW_TRACKLIST));
  EXPECT_EQ(window_->MeterSize(), 333000u);
  WhenShown<CMeterSizeDlg>([](CMeterSizeDlg* d) {
    d->PresetCombo()->setCurrentIndex(1);
    d->accept();
    if (d->isVisible()) d->reject();
  });
  RunMeterSizeCommand(nullptr);
  EXPECT_EQ(window_->MeterSize(), DWORD(GetAppSettings().m_cdSize));
  EXPECT_NE(window_->MeterSize(), 333000u);
  view.SetCDWindow(nullptr, nullptr);
  GetDiscCapacity() = DiscCapacity{};
}

}  // namespace
