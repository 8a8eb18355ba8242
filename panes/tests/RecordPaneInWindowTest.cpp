// The record pane in the main window, as a person uses it: in a window too low for it the wheel scrolls
// it, a click on one of its controls keeps the place scrolled to and every control Tab reaches is
// scrolled into view; the tracks of a project made in the window steer its write mode and caching.
#include <QApplication>
#include <QSpinBox>
#include <QTreeWidget>
#include <cstdlib>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "AppSettings.h"
#include "BrowserHome.h"
#include "CSourceBrowserWnd.h"
#include "DiskScan.h"
#include "KeptAppSettings.h"
#include "ScopedEnv.h"
#include "SrcHfsItems.h"
#include "aspi.h"
#include "hfsvol.h"
#include "../../platform/hfsvol/tests/SimDiskBus.h"
#include "CPaneWnd.h"
#include "CRecordDlg.h"
#include "CTessaroView.h"
#include "DocumentHostQt.h"
#include "MainFrame.h"
#include "PaneFixture.h"
#include "ProjectWindow.h"
#include "RecordPaneHost.h"
#include "RecordPaneStep.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SimDisc.h"
#include "TestEnv.h"
#include "WriteJob.h"
#include "sessmgr.h"

using namespace doctest;

namespace {

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Turns the wheel over a point of a window, as the pointer does: the event goes to the window under it
// and, as one from the window system, on to its parents while none takes it.
void TurnWheel(QWidget* top, QPoint at, int notches) {
  QWidget* target = top->childAt(at);
  if (!target) target = top;
  const QPoint local = target->mapFrom(top, at);
  QWheelEvent wheel(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(),
                    QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QApplication::instance()->notify(target, &wheel);  // sendEvent would mark it as the program's own
  Settle();
}

// The part of a control the container shows, in the container's coordinates.
QRect InContainer(CPaneWnd* container, QWidget* control) {
  return QRect(control->mapTo(container, QPoint(0, 0)), control->size());
}

class RecordPaneInWindow : public ::testing::Test {
 protected:
  KeptAppSettings keptSettings;  // the recorder chosen here is not chosen for the tests after it
  void SetUp() override {
    SetResourceLanguage("en");
    std::string error;
    const std::string disc = testsupport::MakeTempDir("scroll") + "/cdr.disc";
    ASSERT_TRUE(simrec::DiscFile::Create(disc, simrec::MakeBlankDisc(simrec::Medium::kCdR), error)) << error;
    aspi::SetBuses({aspi::MakeSimulatedBus(disc, nullptr)});
    sessmgr::RescanDrives();
    ForgetRecorderList();
    ASSERT_TRUE(RefreshRecorderList(TRUE));
    CAppSettings& s = GetAppSettings();
    s.m_destButtons = 1;
    s.m_experience = 10;
    s.m_testWrite = s.m_testOnly = FALSE;
    s.m_fullImage = FALSE;
    CTessaroDoc::SetHost(&host_);
    RegisterProjectWindow();
    RegisterRecordPaneStep();
  }
  void TearDown() override {
    SetRecordPaneMaker(nullptr);
    CTessaroDoc::SetHost(nullptr);
    CTessaroView::SetPaneMaker(nullptr);
    ForgetRecorderList();
    aspi::SetBuses({});
    sessmgr::RescanDrives();
  }
  // Makes a project of test jobs in a shown main window and switches to the record view with the
  // editor toolbar's Record button.
  CRecordDlg* OpenRecordView(CMainFrame& frame, std::initializer_list<const char*> jobs) {
    frame.show();
    frame.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
    Settle();
    CCDWindow* window = CCDWindow::Get();
    if (!window) return nullptr;
    for (const char* id : jobs)
      if (!CreateJob(types_.Find(id), &frame, window->JobPane(), -1, GetTrackTableCount(), FALSE, JOBMODE_NEW))
        return nullptr;
    window->FillTrackList(true);
    QToolBar* bar = window->EditorToolbar();
    if (!bar) return nullptr;
    QTest::mouseClick(bar->widgetForAction(bar->actions().at(VIEW_RECORD - 1)), Qt::LeftButton);
    Settle();
    if (window->ViewState() != VIEW_RECORD) return nullptr;
    const QList<QWidget*> children = window->RecordContainer()->ChildWindows();
    CRecordDlg* pane = children.isEmpty() ? nullptr : qobject_cast<CRecordDlg*>(children.front());
    // The recorder's capabilities come from the drive's worker.
    if (pane && !QTest::qWaitFor([pane] { return !pane->AwaitsRecorder(); }, 30000)) return nullptr;
    return pane;
  }

  TestTypes types_;
  CDocumentHostQt host_;
};

TEST_F(RecordPaneInWindow, WheelScrollsClicksKeepThePlaceAndTabShowsTheFocusedControl) {
  CTessaroDoc doc;
  CMainFrame frame;
  frame.resize(1000, 480);
  CRecordDlg* pane = OpenRecordView(frame, {"TAUDIO"});
  ASSERT_NE(pane, nullptr);
  CCDWindow* window = CCDWindow::Get();
  CPaneWnd* container = window->RecordContainer();
  ASSERT_TRUE(container->VerticalBar()->isVisible()) << "the pane is " << pane->height() << " high in "
                                                     << container->ClientRect().height();
  const int bottom = container->VerticalBar()->maximum();

  // The wheel over the pane's middle scrolls it down to its foot.
  const QPoint middle = container->mapTo(&frame, container->ClientRect().center());
  TurnWheel(&frame, middle, -20);
  EXPECT_EQ(container->ScrollPosition(Qt::Vertical), bottom);
  EXPECT_EQ(pane->y(), -bottom);
  // Over the speed list, which has no focus, the wheel scrolls the pane and leaves the speed.
  TurnWheel(&frame, middle, 20);
  ASSERT_EQ(container->ScrollPosition(Qt::Vertical), 0);
  QComboBox* speed = pane->SpeedCombo();
  ASSERT_GT(speed->count(), 1);
  const int speedBefore = speed->currentIndex();
  TurnWheel(&frame, speed->mapTo(&frame, speed->rect().center()), -1);
  EXPECT_EQ(speed->currentIndex(), speedBefore);
  EXPECT_GT(container->ScrollPosition(Qt::Vertical), 0);
  TurnWheel(&frame, middle, -20);
  TurnWheel(&frame, middle, 1);
  const int place = container->ScrollPosition(Qt::Vertical);
  EXPECT_GT(place, 0);
  EXPECT_LT(place, bottom);

  // A click on a check box in view saves and reloads the pane; the place stays.
  auto* protection = static_cast<QCheckBox*>(pane->Control(RC_BUP));
  ASSERT_TRUE(protection->isEnabled());
  ASSERT_TRUE(container->ClientRect().contains(InContainer(container, protection)));
  const bool wasChecked = protection->isChecked();
  QTest::mouseClick(protection, Qt::LeftButton);
  Settle();
  EXPECT_NE(protection->isChecked(), wasChecked) << "the click reached the box";
  EXPECT_EQ(container->ScrollPosition(Qt::Vertical), place);
  EXPECT_EQ(container->VerticalBar()->value(), place);
  EXPECT_EQ(pane->y(), -place);

  // Tab from the top control on: each control that takes the focus is shown whole.
  TurnWheel(&frame, middle, 20);
  ASSERT_EQ(container->ScrollPosition(Qt::Vertical), 0);
  QWidget* select = pane->Control(RC_SELECT);
  select->setFocus(Qt::TabFocusReason);
  Settle();
  bool reachedRecord = false;
  for (int presses = 0; presses < 30 && !reachedRecord; ++presses) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    Settle();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    if (!pane->isAncestorOf(focused)) break;
    EXPECT_TRUE(container->ClientRect().contains(InContainer(container, focused)))
        << focused->metaObject()->className() << " at " << InContainer(container, focused).y() << " scrolled "
        << container->ScrollPosition(Qt::Vertical);
    reachedRecord = focused == pane->Control(RC_RECORD);
  }
  EXPECT_TRUE(reachedRecord) << "Tab reaches the Record button";
  EXPECT_GT(container->ScrollPosition(Qt::Vertical), 0);
  doc.DeleteContents();
}

// The document's track table decides: a pause other than 2 s selects disc at once whatever the project's
// type, and a track whose length is known only once it is made gets its data cached when written disc
// at once. What the Record button hands to the write follows.
TEST_F(RecordPaneInWindow, TheProjectsTracksSteerWriteModeAndCaching) {
  const TrackSpec plain{}, shortPause{TM_CDDA, 1000, TF_PREGAP}, growing{TM_CDROM, 1000, TF_UNKNOWNLEN};
  struct Case {
    const char* name;
    std::vector<TrackSpec> tracks;
    BOOL dao;
    bool daoAfter, cacheAfter, cacheLocked;
  } cases[] = {
      {"a pause other than 2 s", {plain, shortPause}, FALSE, true, false, false},
      {"a length known once made, disc at once", {plain, growing}, TRUE, true, true, true},
      {"a length known once made, track at once", {plain, growing}, FALSE, false, false, false},
      {"nothing asked", {plain, plain}, FALSE, false, false, false},
  };
  std::vector<DWORD> writes;
  CRecordDlg::SetWriteDiscHook([&writes](DWORD options, DWORD, int) {
    writes.push_back(options);
    return 1;
  });
  CRecordDlg::SetFeatureCheck([](const _RECORDER_EX*, bool) { return 1; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Specs()["TAUDIO"].tracks = c.tracks;
    CAppSettings& s = GetAppSettings();
    s.m_dao = c.dao;
    s.m_fullImage = FALSE;
    writes.clear();
    CTessaroDoc doc;
    doc.m_pProjectType = types_.Find("TAUDIO");
    CMainFrame frame;
    frame.resize(1280, 960);
    CRecordDlg* pane = OpenRecordView(frame, {"TAUDIO"});
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(static_cast<QRadioButton*>(pane->Control(RC_DAO))->isChecked(), c.daoAfter);
    auto* cache = static_cast<QCheckBox*>(pane->Control(RC_CACHE));
    EXPECT_EQ(cache->isChecked(), c.cacheAfter);
    EXPECT_EQ(cache->isEnabled(), !c.cacheLocked);
    QTest::mouseClick(pane->Control(RC_RECORD), Qt::LeftButton);
    Settle();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ((writes[0] & DISCOPT_DAO) != 0, c.daoAfter);
    EXPECT_EQ((writes[0] & DISCOPT_NOOTF) != 0, c.cacheAfter);
    doc.DeleteContents();
  }
  CRecordDlg::SetWriteDiscHook(nullptr);
  CRecordDlg::SetFeatureCheck(nullptr);
}

// Record chosen while the record view shows activates the pane once more: it reads the settings again.
TEST_F(RecordPaneInWindow, RecordChosenAgainReadsThePaneAgain) {
  CTessaroDoc doc;
  CMainFrame frame;
  frame.resize(1280, 960);
  CRecordDlg* pane = OpenRecordView(frame, {"TAUDIO"});
  ASSERT_NE(pane, nullptr);
  GetAppSettings().m_copies = 7;  // changed elsewhere (the Assistant's settings, another window)
  ASSERT_NE(pane->CopiesSpin()->value(), 7);
  QTest::keyClick(&frame, Qt::Key_R, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(CCDWindow::Get()->ViewState(), VIEW_RECORD);
  EXPECT_EQ(pane->CopiesSpin()->value(), 7);
  GetAppSettings().m_copies = 3;
  QToolBar* bar = CCDWindow::Get()->EditorToolbar();
  QTest::mouseClick(bar->widgetForAction(bar->actions().at(VIEW_RECORD - 1)), Qt::LeftButton);
  Settle();
  EXPECT_EQ(pane->CopiesSpin()->value(), 3);
  GetAppSettings().m_copies = 1;
  doc.DeleteContents();
}

// Tab and Shift+Tab enter each choice of the pane (fixation, test write, write mode) on its checked button,
// whichever button that is; the arrows then move within the choice.
TEST_F(RecordPaneInWindow, TabEntersEachChoiceOnItsCheckedButton) {
  for (const auto& [testWrite, testOnly] : {std::pair{FALSE, FALSE}, std::pair{TRUE, FALSE}, std::pair{FALSE, TRUE}}) {
    SCOPED_TRACE(testWrite ? "simulate, then write" : testOnly ? "simulate only" : "write immediately");
    CAppSettings& s = GetAppSettings();
    s.m_testWrite = testWrite;
    s.m_testOnly = testOnly;
    CTessaroDoc doc;
    CMainFrame frame;
    frame.resize(1280, 960);
    CRecordDlg* pane = OpenRecordView(frame, {"TAUDIO"});
    ASSERT_NE(pane, nullptr);
    const RecordControl checkedTest = testWrite ? RC_SIMULATE_THEN_WRITE : testOnly ? RC_SIMULATE_ONLY : RC_WRITE_NOW;
    ASSERT_TRUE(static_cast<QRadioButton*>(pane->Control(checkedTest))->isChecked());
    // The radio buttons Tab stops at between the Select button and the Record button, and back.
    const auto walk = [&](QWidget* from, QWidget* to, Qt::Key key) {
      std::vector<QWidget*> radios;
      from->setFocus(Qt::TabFocusReason);
      Settle();
      for (int presses = 0; presses < 30 && QApplication::focusWidget() != to; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), key);
        Settle();
        QWidget* focused = QApplication::focusWidget();
        if (!focused || !pane->isAncestorOf(focused)) break;
        if (auto* radio = qobject_cast<QRadioButton*>(focused)) {
          EXPECT_TRUE(radio->isChecked()) << radio->text().toStdString();
          radios.push_back(radio);
        }
      }
      EXPECT_EQ(QApplication::focusWidget(), to);
      return radios;
    };
    const std::vector<QWidget*> forward = walk(pane->Control(RC_SELECT), pane->Control(RC_RECORD), Qt::Key_Tab);
    ASSERT_EQ(forward.size(), 3u);
    EXPECT_EQ(forward[1], pane->Control(checkedTest));
    const std::vector<QWidget*> back = walk(pane->Control(RC_RECORD), pane->Control(RC_SELECT), Qt::Key_Backtab);
    EXPECT_EQ(back, std::vector<QWidget*>(forward.rbegin(), forward.rend()));
    // An arrow checks the next button of the choice; Tab then leaves the choice.
    if (checkedTest != RC_WRITE_NOW) {
      pane->Control(checkedTest)->setFocus(Qt::TabFocusReason);
      QTest::keyClick(pane->Control(checkedTest), Qt::Key_Down);
      Settle();
      QWidget* moved = QApplication::focusWidget();
      ASSERT_TRUE(qobject_cast<QRadioButton*>(moved));
      EXPECT_TRUE(static_cast<QRadioButton*>(moved)->isChecked());
      QTest::keyClick(moved, Qt::Key_Tab);
      Settle();
      EXPECT_EQ(QApplication::focusWidget(), forward[2]);
    }
    doc.DeleteContents();
  }
  GetAppSettings().m_testWrite = GetAppSettings().m_testOnly = FALSE;
}

// A hybrid (PC + Mac) project's first record view has the source browser show the first HFS volume, here
// the one of a disk on the SCSI bus, made by hfsutils.
TEST(RecordPresetsInWindow, AHybridProjectShowsTheFirstHfsVolume) {
  if (std::system("command -v hformat >/dev/null") != 0) GTEST_SKIP() << "hfsutils (hformat) not installed";
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir("hybrid");
  ASSERT_EQ(std::system(("cd '" + dir + "' && HOME='" + dir + "' && export HOME && dd if=/dev/zero of=v.img bs=1k "
                         "count=800 2>/dev/null && hformat -l 'Mac Sources' v.img >/dev/null").c_str()), 0);
  const std::string volume = testsupport::ReadFile(dir + "/v.img");
  BYTE map[2048];
  BYTE name[32];
  CStrToPStr(name, "Mac Sources");
  Q9volBuildPartitionMap(DWORD(volume.size() / 512), 64, name, map);
  std::string disk(reinterpret_cast<const char*>(map), sizeof map);
  disk.resize(64 * 512, '\0');
  aspi::SetBuses({std::make_shared<SimDiskBus>(disk + volume, 512, true)});
  OpenScsiTransports(nullptr);
  InstallHfsVolumeLister();
  testsupport::ScopedEnv env;
  panetest::UseBrowserHome(env, testsupport::MakeTempDir("home"));
  GetAppSettings().m_destButtons = 1;
  TestTypes types;
  CDocumentHostQt host;
  CTessaroDoc::SetHost(&host);
  RegisterProjectWindow();
  RegisterSourceBrowser();
  RegisterRecordPaneStep();
  {
    CTessaroDoc doc;
    doc.m_pProjectType = types.Find("HYBRID");
    ASSERT_NE(doc.m_pProjectType, nullptr);
    ASSERT_EQ(doc.m_pProjectType->wTypeCode, 8);
    CMainFrame frame;
    frame.resize(1280, 960);
    frame.show();
    Settle();
    CCDWindow* window = CCDWindow::Get();
    CSourceBrowserWnd* browser = CSourceBrowserWnd::Get();
    ASSERT_TRUE(window && browser);
    ASSERT_TRUE(CreateJob(types.Find("HYBRID"), &frame, window->JobPane(), -1, 0, FALSE, JOBMODE_NEW));
    window->FillTrackList(true);
    EXPECT_EQ(browser->ShownContainer() ? browser->ShownContainer()->GetType() : -1, SRC_FOLDER) << "the home folder";
    QToolBar* bar = window->EditorToolbar();
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->widgetForAction(bar->actions().at(VIEW_RECORD - 1)), Qt::LeftButton);
    Settle();
    ASSERT_EQ(window->ViewState(), VIEW_RECORD);
    CSrcContainer* shown = browser->ShownContainer();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetType(), SRC_HFS_VOLUME);
    CString shownName;
    EXPECT_STREQ(shown->GetName(shownName), "Mac Sources");
    ASSERT_NE(browser->Tree()->currentItem(), nullptr);
    EXPECT_EQ(browser->Tree()->currentItem()->text(0).toStdString().rfind("Mac Sources", 0), 0u);
    doc.DeleteContents();
  }
  SetRecordPaneMaker(nullptr);
  CTessaroDoc::SetHost(nullptr);
  CTessaroView::SetPaneMaker(nullptr);
  CTessaroView::SetSourcePaneMaker(nullptr);
  SetHfsVolumeLister(nullptr);
  CloseScsiTransports();
  aspi::SetBuses({});
  SetSourceMountTable("");
}

}  // namespace
