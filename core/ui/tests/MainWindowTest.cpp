#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include "AppSettings.h"
#include "CMeterSizeDlg.h"
#include "CMeterStatusBar.h"
#include "DocumentHostQt.h"
#include "CMsgBoxService.h"
#include "CSplitterBar.h"
#include "CTessaroView.h"
#include "CommandRouter.h"
#include "DocFileHelpers.h"
#include "DocTestJobs.h"
#include "DialogDriver.h"
#include "GuiBridge.h"
#include "MainFrame.h"
#include "MainMenu.h"
#include "MountWatcher.h"
#include "AppState.h"
#include "RecentFileList.h"
#include "RecentFilesMenu.h"
#include "RecorderBusy.h"
#include "ScsiBus.h"
#include "SingleInstance.h"
#include "TessaroApp.h"
#include "TestEnv.h"
#include "z8src.h"

namespace {

// A main window shown and active, with every command it hears recorded.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCommandRouter().Clear();
    frame_ = std::make_unique<CMainFrame>();
    frame_->show();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  }
  void TearDown() override {
    frame_.reset();
    GetCommandRouter().Clear();
  }
  // Records the ids at the view level (asked first after the panes).
  void Spy(const std::vector<UINT>& ids) {
    for (UINT id : ids) GetCommandRouter().SetHandler(CommandLevel::View, id, [this](UINT cmd) { fired_.push_back(cmd); });
  }
  QAction* Item(UINT id) { return frame_->menuBar()->findChild<QAction*>(QString("cmd%1").arg(id)); }

  std::unique_ptr<CMainFrame> frame_;
  std::vector<UINT> fired_;
};

struct Accel {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  UINT id;
};
const Accel kAccelTable[] = {
    {Qt::Key_A, Qt::ControlModifier, 57642}, {Qt::Key_C, Qt::ControlModifier, 57634},
    {Qt::Key_D, Qt::ControlModifier, 33007}, {Qt::Key_E, Qt::ControlModifier, 32917},
    {Qt::Key_F, Qt::ControlModifier, 57636}, {Qt::Key_L, Qt::ControlModifier, 32914},
    {Qt::Key_N, Qt::ControlModifier, 57600}, {Qt::Key_O, Qt::ControlModifier, 57601},
    {Qt::Key_P, Qt::ControlModifier, 57607}, {Qt::Key_R, Qt::ControlModifier, 32912},
    {Qt::Key_S, Qt::ControlModifier, 57603}, {Qt::Key_T, Qt::ControlModifier, 32918},
    {Qt::Key_V, Qt::ControlModifier, 57637}, {Qt::Key_Backspace, Qt::AltModifier, 57643},
    {Qt::Key_Delete, Qt::NoModifier, 32818}, {Qt::Key_Delete, Qt::ShiftModifier, 57635},
    {Qt::Key_F1, Qt::NoModifier, 57670},     {Qt::Key_F1, Qt::ShiftModifier, 57669},
    {Qt::Key_F2, Qt::NoModifier, 32981},     {Qt::Key_F2, Qt::ControlModifier, 32982},
    {Qt::Key_F3, Qt::NoModifier, 32957},     {Qt::Key_F3, Qt::AltModifier, 57636},
    {Qt::Key_F5, Qt::NoModifier, 32896},     {Qt::Key_F6, Qt::NoModifier, 57680},
    {Qt::Key_F6, Qt::ShiftModifier, 57681},  {Qt::Key_F7, Qt::NoModifier, 32895},
    {Qt::Key_Insert, Qt::NoModifier, 32819}, {Qt::Key_Insert, Qt::ControlModifier, 57634},
    {Qt::Key_Insert, Qt::ShiftModifier, 57637}, {Qt::Key_Return, Qt::AltModifier, 32805},
    {Qt::Key_Tab, Qt::NoModifier, 32893},    {Qt::Key_W, Qt::ControlModifier, 32921},
    {Qt::Key_X, Qt::ControlModifier, 57635}, {Qt::Key_Z, Qt::ControlModifier, 57643},
};

}  // namespace

TEST_F(MainWindowTest, AcceleratorsFireTheirCommands) {
  std::vector<UINT> ids;
  for (const Accel& a : kAccelTable) ids.push_back(a.id);
  Spy(ids);
  for (const Accel& a : kAccelTable) {
    fired_.clear();
    QTest::keyClick(frame_.get(), a.key, a.mods);
    EXPECT_EQ(fired_, std::vector<UINT>{a.id}) << QKeySequence(a.key | a.mods).toString().toStdString();
  }
  // The menu shows "Ctrl+F" beside the File System Editor and "Ctrl+R" beside Make Disc; the keys do not.
  EXPECT_EQ(Item(33007)->text(), "&File System Editor\tCtrl+F");
  EXPECT_EQ(Item(32778)->text(), "Make Dis&c...\tCtrl+R");
}

TEST_F(MainWindowTest, DeleteInAnEditFieldEditsText) {
  Spy({32818});
  auto* edit = new QLineEdit("abc", frame_->View()->InnerFrame());
  edit->show();
  edit->setFocus();
  edit->setCursorPosition(0);
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_TRUE(fired_.empty());
  EXPECT_EQ(edit->text(), "bc");
  frame_->View()->setFocus();
  QTest::keyClick(frame_.get(), Qt::Key_Delete);
  EXPECT_EQ(fired_, std::vector<UINT>{32818});
}

TEST_F(MainWindowTest, MenuItemsDisabledWithoutHandlerEnabledWithOne) {
  QMenu* file = frame_->menuBar()->findChild<QMenu*>("popup1");
  ASSERT_NE(file, nullptr);
  UpdateMenuItems(file, [](UINT id) { return GetCommandRouter().Update(id, true); });
  EXPECT_FALSE(Item(57603)->isEnabled());  // Save: no document yet
  EXPECT_TRUE(Item(57665)->isEnabled());   // Exit
  GetCommandRouter().SetHandler(CommandLevel::Document, 57603, [](UINT) {});
  UpdateMenuItems(file, [](UINT id) { return GetCommandRouter().Update(id, true); });
  EXPECT_TRUE(Item(57603)->isEnabled());
  EXPECT_EQ(Item(57603)->statusTip(), "Save the active document");
  EXPECT_EQ(Item(57603)->toolTip(), "Save");

  // Every popup and item of the definition is there, with its text in every language.
  for (const std::string& lang : ResourceLanguages()) {
    for (const MenuDef& d : MainMenuDefinition()) {
      if (d.kind == MenuDef::Item) {
        EXPECT_FALSE(LoadResStringIn(lang, kMenuTextBase + d.id).empty()) << lang << " " << d.id;
        EXPECT_NE(Item(d.id), nullptr) << d.id;
      }
      if (d.kind == MenuDef::Popup) {
        EXPECT_FALSE(LoadResStringIn(lang, kPopupTextBase + d.id).empty()) << lang;
      }
    }
  }
}

TEST_F(MainWindowTest, ViewStatesGoToTheCdWindowAndCompanionToolsVanishWithoutPath) {
  QMenu* options = frame_->menuBar()->findChild<QMenu*>("popup8");
  GetAppSettings().m_controlCenterPath.clear();
  GetAppSettings().m_mountToolPath = "/bin/true";
  UpdateMenuItems(options, [](UINT id) { return GetCommandRouter().Update(id, true); });
  EXPECT_FALSE(Item(32976)->isVisible());
  EXPECT_TRUE(Item(33005)->isVisible());
  EXPECT_TRUE(Item(33005)->isEnabled());
  GetAppSettings().m_mountToolPath.clear();
  // Without a CD window the view states are disabled.
  EXPECT_FALSE(GetCommandRouter().Update(32912).enabled);
  EXPECT_TRUE(GetCommandRouter().Update(59392).enabled);
}

TEST_F(MainWindowTest, BringToFrontKeepsAMaximisedWindowMaximised) {
  frame_->showMaximized();
  frame_->setWindowState(frame_->windowState() | Qt::WindowMinimized);
  ASSERT_TRUE(frame_->isMinimized());
  frame_->BringToFront(ActivationToken{"token-1", ""});
  EXPECT_FALSE(frame_->isMinimized());
  EXPECT_TRUE(frame_->isMaximized());
  // The token served this activation only: programs started later do not inherit it.
  EXPECT_EQ(std::getenv("XDG_ACTIVATION_TOKEN"), nullptr);

  frame_->showNormal();
  frame_->showMinimized();
  frame_->BringToFront();
  EXPECT_FALSE(frame_->isMinimized());
  EXPECT_FALSE(frame_->isMaximized());
}

TEST(ViewClose, TheJobsHearThatTheirViewGoes) {
  doctest::TestTypes types;
  doctest::TestHost host;
  ScopedScriptedMessages messages;
  CTessaroDoc doc;
  CCDJob* job = CreateJob(FindProjectType("TAUDIO"), nullptr, nullptr, -1, 0, TRUE, JOBMODE_NEW);
  ASSERT_NE(job, nullptr);
  {
    CMainFrame frame;
    frame.show();
  }
  const auto& notifies = static_cast<doctest::CTestJob*>(job)->notifies;
  ASSERT_FALSE(notifies.empty());
  EXPECT_EQ(notifies.back(), 300);  // code 3, value 0
}

TEST_F(MainWindowTest, StatusTextFromWorkerThread) {
  InstallQtGuiInvoker();
  std::atomic<LRESULT> first{-1}, second{-1};
  std::atomic<bool> onGui{false};
  std::thread worker([&] {
    onGui = IsGuiThread();
    first = ZEB_UpdateStatusText(1, "Writing track 1");
    second = ZEB_UpdateStatusText(0x00020000, "stored only");
  });
  while (second == -1) QApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  ClearGuiInvoker();
  EXPECT_FALSE(onGui);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  CMeterStatusBar* bar = frame_->MeterStatusBar();
  EXPECT_EQ(bar->findChild<QLabel*>("pane0")->text(), "Writing track 1");
  EXPECT_EQ(bar->GetPaneText(2), "stored only");
  EXPECT_NE(bar->findChild<QLabel*>("pane2")->text(), "stored only");
}

// The document's "Loading…" and "Saving…" reach the status bar at once, before the work that keeps the window
// from painting.
TEST_F(MainWindowTest, DocumentStatusTextsShowAtOnce) {
  CDocumentHostQt host;
  QLabel* pane = frame_->MeterStatusBar()->findChild<QLabel*>("pane0");
  host.SetStatusText("Loading /home/u/a.CPJ...");
  EXPECT_EQ(pane->text(), "Loading /home/u/a.CPJ...");
  host.SetStatusText(CString());
  EXPECT_EQ(pane->text(), "");
}

// Status texts come from plug-ins and jobs and may name files: they show as they stand, and a long one is
// cut at the window's edge instead of widening the window.
TEST_F(MainWindowTest, StatusTextShowsAsItStandsAndNeverWidensTheWindow) {
  frame_->resize(640, 480);
  QApplication::processEvents();
  QLabel* pane = frame_->MeterStatusBar()->findChild<QLabel*>("pane0");
  const QString markup = "Writing <b>a</b>.wav";
  ZEB_UpdateStatusText(1, markup.toStdString().c_str());
  EXPECT_GE(pane->sizeHint().width(), pane->fontMetrics().horizontalAdvance(markup));
  ZEB_UpdateStatusText(1, std::string(3000, 'x').c_str());
  QApplication::processEvents();
  EXPECT_EQ(frame_->width(), 640);
  EXPECT_LT(frame_->minimumSizeHint().width(), 640);
  EXPECT_GT(pane->width(), 100);  // the pane still takes the room the others leave
}

TEST_F(MainWindowTest, GaugeClickSendsMeterSizeAndCapacityTexts) {
  Spy({ID_CD_METER_SIZE});
  frame_->SetDiscUsage(100000, 333000);
  CMeterStatusBar* bar = frame_->MeterStatusBar();
  EXPECT_EQ(bar->GetPaneText(1), "100000 333000");
  EXPECT_EQ(bar->GetPaneText(3), "NG");
  EXPECT_EQ(bar->GetPaneText(2).rfind("195 MB, Time: ", 0), 0u) << bar->GetPaneText(2);
  frame_->SetCapacityOk(TRUE);
  EXPECT_EQ(bar->GetPaneText(3), "OK");
  frame_->ShowDiscStatus(3, 700000, 3000000000ULL);
  EXPECT_EQ(bar->GetPaneText(1), "700000 333000 3");
  EXPECT_NE(bar->GetPaneText(2).find(" on 3 discs"), std::string::npos);

  QTest::mouseClick(bar->findChild<QWidget*>("pane2"), Qt::LeftButton);
  EXPECT_TRUE(fired_.empty());
  QTest::mouseClick(bar->findChild<QWidget*>("pane1"), Qt::LeftButton);
  EXPECT_EQ(fired_, std::vector<UINT>{ID_CD_METER_SIZE});
  GetDiscCapacity() = DiscCapacity{};
}

// The size chosen in the dialog the gauge opens is the one the dialog shows after a restart.
TEST_F(MainWindowTest, TheChosenMeterSizeComesBackAfterARestart) {
  SetResourceLanguage("en");
  CAppSettings& s = GetAppSettings();
  s.m_cdSize = 360000;
  QWidget* gauge = frame_->MeterStatusBar()->findChild<QWidget*>("pane1");
  ASSERT_NE(gauge, nullptr);
  WhenShown<CMeterSizeDlg>([](CMeterSizeDlg* d) {
    QComboBox* presets = d->PresetCombo();
    presets->setFocus();
    QTest::keyClick(presets, Qt::Key_Up);  // from "80 min" to "74 min"
    EXPECT_EQ(presets->currentText(), "74 min (650 MB)");
    QTest::keyClick(presets, Qt::Key_Return);
    if (d->isVisible()) d->reject();
  });
  QTest::mouseClick(gauge, Qt::LeftButton);
  EXPECT_EQ(s.m_cdSize, 333000);

  s.SetDefaults();  // as at the next start: defaults, then the store
  s.m_cdSize = 1;
  s.LoadFromRegistry();
  EXPECT_EQ(s.m_cdSize, 333000);
  std::string shown;
  WhenShown<CMeterSizeDlg>([&shown](CMeterSizeDlg* d) {
    shown = d->PresetCombo()->currentText().toStdString();
    d->reject();
  });
  QTest::mouseClick(gauge, Qt::LeftButton);
  EXPECT_EQ(shown, "74 min (650 MB)");
  GetDiscCapacity() = DiscCapacity{};
}

TEST_F(MainWindowTest, HidingTheSourceBrowserKeepsTheRatioToStore) {
  CTessaroView* view = frame_->View();
  GetAppSettings().m_destMaximized = FALSE;
  view->MainSplitter()->SetRatio(0.4f, TRUE);
  EXPECT_TRUE(view->ToggleSourceWindow());
  EXPECT_EQ(view->MainSplitter()->GetRatio(), 0.0f);
  EXPECT_EQ(view->SourceWindow()->height(), 0);
  EXPECT_TRUE(GetCommandRouter().Update(32919).checked);
  frame_->SavePlacement();
  EXPECT_FLOAT_EQ(GetAppSettings().m_mainSplitter, 0.4f);
  GetAppSettings().m_destMaximized = FALSE;
}

TEST_F(MainWindowTest, PowerAndDeviceChangesWhileWriting) {
  int asked = 0;
  Z30_SetNotifyHandler([&](int code, int) {
    if (code == Z30_NOTIFY_POWER) ++asked;
    return 1;
  });
  g_bWriting = true;
  EXPECT_EQ(frame_->OnPowerBroadcast(0), BROADCAST_QUERY_DENY);
  EXPECT_EQ(asked, 0);
  g_bWriting = false;
  g_bDeviceBusy = true;
  EXPECT_EQ(frame_->OnPowerBroadcast(0), TRUE);
  EXPECT_EQ(asked, 1);
  // A device change while the recorder is busy is answered at once; otherwise the source browser answers.
  struct DevicePane : IPaneWindow {
    int asked = 0;
    bool OnCommand(UINT) override { return false; }
    bool OnUpdateCommand(CCmdUI&) override { return false; }
    bool OnDeviceChange() override { return ++asked, false; }
  } source;
  frame_->View()->SetSourceBrowser(nullptr, &source);
  EXPECT_TRUE(frame_->OnDeviceChange());
  EXPECT_EQ(source.asked, 0);
  g_bDeviceBusy = false;
  EXPECT_FALSE(frame_->OnDeviceChange());
  EXPECT_EQ(source.asked, 1);
  frame_->View()->SetSourceBrowser(nullptr, nullptr);
  Z30_SetNotifyHandler({});
}

// A disc mounted in the CD-ROM emulator never shows in the mount table: the main window's watch still
// reports it to the source browser as a device change, once.
TEST_F(MainWindowTest, EmulatorMediumChangeReachesTheSourceBrowser) {
  struct DevicePane : IPaneWindow {
    int asked = 0;
    bool OnCommand(UINT) override { return false; }
    bool OnUpdateCommand(CCmdUI&) override { return false; }
    bool OnDeviceChange() override { return ++asked, true; }
  } source;
  frame_->View()->SetSourceBrowser(nullptr, &source);
  auto* watcher = frame_->findChild<MountWatcher*>();
  ASSERT_NE(watcher, nullptr);
  watcher->Poll();
  EXPECT_EQ(source.asked, 0);
  aspi::NoteMediumChange();
  watcher->Poll();
  watcher->Poll();
  EXPECT_EQ(source.asked, 1);
  // A change during a write reaches the pane once the write is over.
  g_bDeviceBusy = true;
  aspi::NoteMediumChange();
  watcher->Poll();
  EXPECT_EQ(source.asked, 1);
  g_bDeviceBusy = false;
  watcher->Poll();
  watcher->Poll();
  EXPECT_EQ(source.asked, 2);
  frame_->View()->SetSourceBrowser(nullptr, nullptr);
}

// At the first start the window, title bar and borders included, lies inside the work area.
TEST(MainWindowPlacement, FirstStartLeavesRoomForTheFrame) {
  GetCommandRouter().Clear();
  GetAppSettings().m_mainFrameRect = RECT{};
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  {
    CMainFrame frame;
    EXPECT_EQ(frame.pos(), work.topLeft() + QPoint(10, 10)) << "the frame's corner, not the contents'";
    const int titleAndBorders = 48;
    EXPECT_LE(frame.y() + frame.height() + titleAndBorders, work.bottom() + 1 - 10);
    EXPECT_LE(frame.x() + frame.width(), work.right() + 1);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_TRUE(work.contains(frame.frameGeometry()));
  }
  GetAppSettings().m_mainFrameRect = RECT{};
  GetCommandRouter().Clear();
}

// A stored placement larger than the screen, or partly off it, comes back inside the work area with the
// status bar on screen; one that fits comes back as it was.
TEST(MainWindowPlacement, StoredPlacementIsFittedToTheScreen) {
  GetCommandRouter().Clear();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* name;
    QRect stored;
  } cases[] = {
      {"larger than the screen", QRect(work.left(), work.top(), work.width() + 400, work.height() + 300)},
      {"off its lower right", QRect(work.right() - 200, work.bottom() - 100, 640, 480)},
      {"fits", QRect(work.left() + 30, work.top() + 40, 640, 480)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GetAppSettings().m_mainFrameRect = RECT{c.stored.left(), c.stored.top(), c.stored.right() + 1, c.stored.bottom() + 1};
    CMainFrame frame;
    if (std::string(c.name) == "fits") {
      EXPECT_EQ(frame.geometry(), c.stored);
      continue;
    }
    EXPECT_LE(frame.width() + 12, work.width());
    EXPECT_LE(frame.height() + 48, work.height());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_TRUE(work.contains(frame.frameGeometry())) << frame.frameGeometry().x() << "," << frame.frameGeometry().y();
    QWidget* status = frame.MeterStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_LE(status->mapToGlobal(QPoint(0, status->height())).y(), work.bottom() + 1);
  }
  GetAppSettings().m_mainFrameRect = RECT{};
  GetCommandRouter().Clear();
}

TEST_F(MainWindowTest, PlacementAndToolbarStateSaved) {
  frame_->setGeometry(30, 40, 640, 480);
  frame_->MeterStatusBar()->hide();
  CTessaroView* view = frame_->View();
  ASSERT_NE(view->Toolbar(), nullptr);
  GetCommandRouter().Execute(59392);  // hide the main editor toolbar
  EXPECT_FALSE(GetAppSettings().m_toolbar);
  EXPECT_FALSE(GetCommandRouter().Update(59392).checked);
  frame_->SavePlacement();
  const CAppSettings& s = GetAppSettings();
  EXPECT_EQ(s.m_statusBar, FALSE);
  EXPECT_EQ(s.m_mainFrameRect.right - s.m_mainFrameRect.left, 640);
  EXPECT_EQ(s.m_mainFrameRect.bottom - s.m_mainFrameRect.top, 480);
  EXPECT_EQ(s.m_toolbar, TRUE);  // the toolbar exists; its hidden state travels in the group status
  EXPECT_EQ(s.m_toolGroupStatus & TBS_HIDDEN, TBS_HIDDEN);
  EXPECT_GE(frame_->minimumWidth(), kMinFrameWidth);
  GetAppSettings().m_statusBar = TRUE;
  GetAppSettings().m_toolGroupStatus = 0;
  GetAppSettings().m_mainFrameRect = RECT{};
}

namespace {

struct FakeCdWindow : ICDWindow {
  std::vector<UINT> ran;
  int viewState = 2;
  void* activeJob = reinterpret_cast<void*>(1);
  bool OnCommand(UINT id) override {
    ran.push_back(id);
    return true;
  }
  bool OnUpdateCommand(CCmdUI& ui) override {
    ui.Enable(true);
    return true;
  }
  void SetActiveJob(void* job) override { activeJob = job; }
  void SetViewState(int state) override { viewState = state; }
  int ViewState() const override { return viewState; }
  void RefreshTime() override { ++timeRefreshes; }
  IPrintableJob* ActivePrintJob() override { return nullptr; }
  int timeRefreshes = 0;
};

struct FakeSource : IPaneWindow {
  std::vector<UINT> ran;
  bool OnCommand(UINT id) override {
    ran.push_back(id);
    return true;
  }
  bool OnUpdateCommand(CCmdUI& ui) override {
    ui.Enable(true);
    return true;
  }
};

struct FakeJob : ICommandTarget {
  std::vector<UINT> ran;
  bool OnCommand(UINT id) override {
    ran.push_back(id);
    return true;
  }
  bool OnUpdateCommand(CCmdUI& ui) override {
    ui.Enable(ui.id == 5500);
    return true;
  }
};

}  // namespace

TEST_F(MainWindowTest, FindFollowsFocusAndPluginCommandsReachTheJob) {
  CTessaroView* view = frame_->View();
  FakeSource source;
  FakeCdWindow cd;
  auto* sourceList = new QLineEdit;
  auto* trackList = new QLineEdit;
  view->SetSourceBrowser(sourceList, &source);
  view->SetCDWindow(trackList, &cd);
  Spy({57636});

  sourceList->setFocus();
  QTest::keyClick(frame_.get(), Qt::Key_F, Qt::ControlModifier);
  trackList->setFocus();
  QTest::keyClick(frame_.get(), Qt::Key_F, Qt::ControlModifier);
  view->MainSplitter()->setFocus();
  QTest::keyClick(frame_.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(source.ran, std::vector<UINT>{57636});
  EXPECT_EQ(cd.ran, std::vector<UINT>{57636});
  EXPECT_EQ(fired_, std::vector<UINT>{57636});

  FakeJob job;
  GetCommandRouter().SetActiveJob(&job);
  EXPECT_TRUE(GetCommandRouter().Update(5500).enabled);
  EXPECT_FALSE(GetCommandRouter().Update(5501).enabled);
  EXPECT_TRUE(GetCommandRouter().Execute(5500));
  EXPECT_EQ(job.ran, std::vector<UINT>{5500});

  // Closing drops the active job and shows the track list.
  frame_->close();
  EXPECT_EQ(cd.activeJob, nullptr);
  EXPECT_EQ(cd.viewState, 1);
  GetCommandRouter().SetActiveJob(nullptr);
}

// Refresh Time that a job sends while the project's jobs load waits: the time is read once they are all there.
TEST_F(MainWindowTest, RefreshTimeIsHeldWhileAProjectLoads) {
  CTessaroView* view = frame_->View();
  FakeSource source;
  FakeCdWindow cd;
  view->SetSourceBrowser(new QLineEdit, &source);
  view->SetCDWindow(new QLineEdit, &cd);
  docfile::SetProjectLoading(true);
  EXPECT_TRUE(GetCommandRouter().Execute(32898));
  docfile::SetProjectLoading(false);
  EXPECT_EQ(cd.timeRefreshes, 0);
  EXPECT_TRUE(GetCommandRouter().Execute(32898));
  EXPECT_EQ(cd.timeRefreshes, 1);
}

TEST_F(MainWindowTest, InternetLinksMenuShowsPresentLinksOnly) {
  std::string folder = testsupport::MakeTempDir("links") + "/";
  ASSERT_TRUE(testsupport::WriteFile(
      folder + "a.URL", "[InternetShortcut]\nURL=https://example.org/\n[Varnu]\nDescription.0409=Home page\n"));
  ASSERT_TRUE(testsupport::WriteFile(folder + "b.URL", "[InternetShortcut]\nURL=https://example.org/b\n"));
  GetAppSettings().m_internetLinks = folder;
  QMenu* internet = frame_->menuBar()->findChild<QMenu*>("popup11");
  ASSERT_NE(internet, nullptr);
  UpdateMenuItems(internet, [](UINT id) { return GetCommandRouter().Update(id, true); });
  QStringList texts;
  int separators = 0;
  for (QAction* a : internet->actions()) {
    if (!a->isVisible()) continue;
    if (a->isSeparator()) ++separators;
    else texts << a->text();
  }
  EXPECT_EQ(texts.size(), 2) << texts.join(",").toStdString();
  EXPECT_EQ(separators, 0);
  EXPECT_TRUE(texts.contains("Home page"));
  EXPECT_TRUE(texts.contains("URL1") || texts.contains("URL2"));
  GetAppSettings().m_internetLinks.clear();
}

// Renders the main window in English and German (into TESSARO_SCREENSHOT_DIR when set).
TEST(MainWindowPicture, EnglishAndGerman) {
  const char* dir = std::getenv("TESSARO_SCREENSHOT_DIR");
  std::string folder = dir ? dir : testsupport::MakeTempDir("shots");
  for (const char* lang : {"en", "de"}) {
    ScopedLanguage language(lang);
    GetCommandRouter().Clear();
    CMainFrame frame;
    frame.resize(900, 620);
    frame.show();
    frame.SetCapacityOk(TRUE);
    frame.SetDiscUsage(250000, 333000);
    QApplication::processEvents();
    QMenu* file = frame.menuBar()->findChild<QMenu*>("popup1");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title().toStdString(), LoadResStringIn(lang, kPopupTextBase + 1));
    QImage shot = frame.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromStdString(folder + "/mainwindow-" + lang + ".png")));
  }
  GetCommandRouter().Clear();
  GetDiscCapacity() = DiscCapacity{};
}

// The File menu lists the recent files in place of "Recent File"; a person opens one by its number. One that
// does not open leaves the list; one whose file is gone leaves it with a word and is not offered to the open.
TEST_F(MainWindowTest, FileMenuShowsAndOpensTheRecentFiles) {
  const std::string dir = testsupport::MakeTempDir("recent");
  for (const char* name : {"/A&B.CPJ", "/broken.CPJ"}) ASSERT_TRUE(testsupport::WriteFile(dir + name, "[Tessaro Project]\r\n"));
  std::vector<std::string> opened;
  RegisterRecentFileCommands([&opened](const std::string& path) {
    opened.push_back(path);
    return path.find("broken") == std::string::npos;
  });
  QMenu* file = frame_->menuBar()->findChild<QMenu*>("popup1");
  ASSERT_NE(file, nullptr);
  auto visibleTexts = [&] {
    UpdateMenuItems(file, [](UINT id) { return GetCommandRouter().Update(id, true); });
    QStringList texts;
    for (UINT id = kRecentFileFirstCommand; id <= kRecentFileLastCommand; ++id)
      if (Item(id)->isVisible()) texts << Item(id)->text() + (Item(id)->isEnabled() ? "" : " (off)");
    return texts;
  };
  EXPECT_EQ(visibleTexts(), QStringList{"Recent File (off)"});

  CRecentFileList list;
  list.Add(dir + "/gone.CPJ");
  list.Add(dir + "/broken.CPJ");
  list.Add(dir + "/A&B.CPJ");
  list.Save();
  const QString shown = QString::fromStdString(dir);
  EXPECT_EQ(visibleTexts(), (QStringList{"&1 " + shown + "/A&&B.CPJ", "&2 " + shown + "/broken.CPJ",
                                         "&3 " + shown + "/gone.CPJ"}));

  // Alt+F opens the File menu, then the digit chooses the file.
  ScopedScriptedMessages messages;
  for (Qt::Key digit : {Qt::Key_1, Qt::Key_3, Qt::Key_2}) {
    QTest::keyClick(frame_.get(), Qt::Key_F, Qt::AltModifier);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_EQ(popup, file);
    QTest::keyClick(popup, digit);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{dir + "/A&B.CPJ", dir + "/broken.CPJ"}));
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, FormatMessageText(LoadResString(6410020), {dir + "/gone.CPJ"}));
  EXPECT_EQ(visibleTexts(), QStringList{"&1 " + shown + "/A&&B.CPJ"});
  GetCommandRouter().RemoveHandler(CommandLevel::App, kRecentFileFirstCommand, kRecentFileLastCommand);
}

// A second start with a file (a double-click on a project while the program runs): the running window
// opens it, after any dialog that is open is closed.
TEST_F(MainWindowTest, SecondStartHandsItsFileToTheRunningWindow) {
  ASSERT_TRUE(frame_->ServeActivation());
  CTessaroApp app({});
  std::vector<std::string> opened;
  const auto oldOpen = GetAppHooks().openFile;
  GetAppHooks().openFile = [&opened](const std::string& path) {
    opened.push_back(path);
    return true;
  };
  QDialog dialog(frame_.get());
  dialog.open();  // a window-modal dialog is up
  std::unique_ptr<ipc::NamedMutex> mutex;
  EXPECT_FALSE(CheckSingleInstance(false, &mutex, {"/home/u/My Project.CPJ"}));
  QTest::qWait(400);
  EXPECT_TRUE(opened.empty()) << "opened under a dialog";
  dialog.reject();
  (void)QTest::qWaitFor([&opened] { return !opened.empty(); }, 10000);
  EXPECT_EQ(opened, std::vector<std::string>{"/home/u/My Project.CPJ"});
  GetAppHooks().openFile = oldOpen;
}

// The exit question stands in for the document's: while it is up, a second start is made (as a double-click
// on a project would) and the box is answered as scripted.
class SecondStartDuringExitQuestion : public IMessageService {
 public:
  explicit SecondStartDuringExitQuestion(int answer) : answer_(answer) {}
  int Show(const MessageRequest&) override {
    std::unique_ptr<ipc::NamedMutex> mutex;
    secondRuns = CheckSingleInstance(false, &mutex, {"/home/u/Handed.CPJ"});
    ++asked;
    return answer_;
  }
  bool secondRuns = false;
  int asked = 0;

 private:
  int answer_;
};

// A window on its way out takes no file: the second start opens its own window with it, whether the exit
// question is then answered No (the window goes) or Cancel (it stays, and takes later starts' files again).
// A file handed over before the close came is opened first, the window staying.
TEST_F(MainWindowTest, ASecondStartDuringTheExitQuestionRunsItsOwnWindow) {
  ASSERT_TRUE(frame_->ServeActivation());
  // The running instance holds the instance mutex, as the program does.
  std::unique_ptr<ipc::NamedMutex> running = ipc::NamedMutex::Create(ipc::SessionScopedName(kInstanceMutexName), nullptr);
  ASSERT_TRUE(running);
  CTessaroApp app({});
  std::vector<std::string> opened;
  const auto oldOpen = GetAppHooks().openFile;
  GetAppHooks().openFile = [&opened](const std::string& path) {
    opened.push_back(path);
    return true;
  };
  IMessageService* const oldService = InstalledMessageService();
  frame_->SetCloseQuery([] {
    MessageRequest question;
    question.text = "Save changes?";
    question.type = MB_YESNOCANCEL | MB_ICONEXCLAMATION;
    return GetMessageService().Show(question) != IDCANCEL;
  });

  SecondStartDuringExitQuestion cancel(IDCANCEL);
  SetMessageService(&cancel);
  frame_->close();
  EXPECT_EQ(cancel.asked, 1);
  EXPECT_TRUE(cancel.secondRuns) << "the second start ended, its file handed to a window on its way out";
  EXPECT_TRUE(frame_->isVisible());
  QTest::qWait(300);
  EXPECT_TRUE(opened.empty()) << "the refused file was opened as well";
  // Staying, the window takes a later start's file again.
  std::unique_ptr<ipc::NamedMutex> later;
  EXPECT_FALSE(CheckSingleInstance(false, &later, {"/home/u/Later.CPJ"}));
  (void)QTest::qWaitFor([&opened] { return !opened.empty(); }, 10000);
  EXPECT_EQ(opened, std::vector<std::string>{"/home/u/Later.CPJ"});

  // A file handed over under a dialog waits; a close meanwhile opens it first and the window stays.
  opened.clear();
  {
    QDialog dialog(frame_.get());
    dialog.open();
    EXPECT_FALSE(CheckSingleInstance(false, &later, {"/home/u/Waiting.CPJ"}));
    QCoreApplication::processEvents();
    frame_->close();
    EXPECT_TRUE(frame_->isVisible());
    dialog.reject();
    (void)QTest::qWaitFor([&opened] { return !opened.empty(); }, 10000);
    EXPECT_EQ(opened, std::vector<std::string>{"/home/u/Waiting.CPJ"});
  }

  opened.clear();
  SecondStartDuringExitQuestion no(IDNO);
  SetMessageService(&no);
  frame_->close();
  EXPECT_EQ(no.asked, 1);
  EXPECT_TRUE(no.secondRuns) << "the second start ended, its file handed to a window that then went";
  EXPECT_FALSE(frame_->isVisible());
  QTest::qWait(300);
  EXPECT_TRUE(opened.empty());
  SetMessageService(oldService);
  GetAppHooks().openFile = oldOpen;
}

// The letter after "&" (none for a text without one; "&&" is a plain ampersand).
QChar Mnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return {};
}

// Alt with a letter opens one menu: no two menus of the bar share their letter in any language.
TEST(MainMenuMnemonics, UniqueInTheBarInEveryLanguage) {
  for (const std::string& lang : ResourceLanguages()) {
    std::map<QChar, QString> bar;
    int depth = 0;
    for (const MenuDef& d : MainMenuDefinition()) {
      if (d.kind == MenuDef::EndPopup) --depth;
      if (d.kind != MenuDef::Popup || depth++ != 0) continue;
      const QString text = QString::fromStdString(LoadResStringIn(lang, kPopupTextBase + d.id));
      const QChar letter = Mnemonic(text);
      ASSERT_FALSE(letter.isNull()) << lang << ": " << text.toStdString();
      auto [it, added] = bar.emplace(letter, text);
      EXPECT_TRUE(added) << lang << ": \"" << text.toStdString() << "\" and \"" << it->second.toStdString()
                         << "\" share Alt+" << QString(letter).toStdString();
    }
    EXPECT_EQ(bar.size(), 7u) << lang;
  }
}
