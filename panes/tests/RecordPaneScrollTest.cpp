// The record pane in a main window too low for it, as a person uses it: the wheel scrolls it, a click on
// one of its controls keeps the place scrolled to, and every control Tab reaches is scrolled into view.
#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "AppSettings.h"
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

class RecordPaneScroll : public ::testing::Test {
 protected:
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
  TestTypes types_;
  CDocumentHostQt host_;
};

TEST_F(RecordPaneScroll, WheelScrollsClicksKeepThePlaceAndTabShowsTheFocusedControl) {
  CTessaroDoc doc;
  CMainFrame frame;
  frame.resize(1000, 480);
  frame.show();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  Settle();
  CCDWindow* window = CCDWindow::Get();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(CreateJob(types_.Find("TAUDIO"), &frame, window->JobPane(), -1, 0, FALSE, JOBMODE_NEW));
  window->FillTrackList(true);
  QToolBar* bar = window->EditorToolbar();
  ASSERT_NE(bar, nullptr);
  QTest::mouseClick(bar->widgetForAction(bar->actions().at(VIEW_RECORD - 1)), Qt::LeftButton);
  Settle();
  ASSERT_EQ(window->ViewState(), VIEW_RECORD);
  CPaneWnd* container = window->RecordContainer();
  auto* pane = qobject_cast<CRecordDlg*>(container->ChildWindows().front());
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(container->VerticalBar()->isVisible()) << "the pane is " << pane->height() << " high in "
                                                     << container->ClientRect().height();
  const int bottom = container->VerticalBar()->maximum();

  // The wheel over the pane's middle scrolls it down to its foot.
  const QPoint middle = container->mapTo(&frame, container->ClientRect().center());
  TurnWheel(&frame, middle, -20);
  EXPECT_EQ(container->ScrollPosition(Qt::Vertical), bottom);
  EXPECT_EQ(pane->y(), -bottom);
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

}  // namespace
