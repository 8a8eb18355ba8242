// The record pane in the main window as a person sees it: after every change of the view, the layout and
// the window's size it is centred where it fits and scrolls where it does not, its foot (Record, Disc
// Image) is never under the status bar, and the German pane fits the width the English one fits.
#include <QAction>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>

#include "AppSettings.h"
#include "CMeterStatusBar.h"
#include "CPaneWnd.h"
#include "CTessaroView.h"
#include "DocumentHostQt.h"
#include "MainFrame.h"
#include "PaneFixture.h"
#include "ProjectWindow.h"
#include "RecordPaneHost.h"
#include "RecordPaneStep.h"
#include "ResStrings.h"

using namespace doctest;

namespace {

// View states count from 1 in the order of the toolbar's actions, so state 1 is the action at
// index 0. A failed ASSERT returns from this helper only, which is why the test checks ViewState
// itself after the first click.
void ClickView(CCDWindow* window, int state) {
  QToolBar* bar = window->EditorToolbar();
  ASSERT_NE(bar, nullptr);
  QTest::mouseClick(bar->widgetForAction(bar->actions().at(state - 1)), Qt::LeftButton);
  QApplication::processEvents();
  QApplication::processEvents();
}

// The pane sits where a person can reach all of it, in one direction.
void ExpectPlaced(const CPaneWnd* container, const QWidget* pane, Qt::Orientation o) {
  const QRect client = container->ClientRect();
  const bool horizontal = o == Qt::Horizontal;
  const int extent = horizontal ? pane->width() : pane->height();
  const int room = horizontal ? client.width() : client.height();
  const int offset = horizontal ? pane->x() : pane->y();
  const QScrollBar* bar = horizontal ? container->HorizontalBar() : container->VerticalBar();
  // A pane 800 wide in 1000 belongs at 100; one exactly as large as the room sits at 0 and still
  // needs no bar.
  if (extent <= room) {
    EXPECT_EQ(offset, (room - extent) / 2) << (horizontal ? "centred across" : "centred down");
    EXPECT_FALSE(bar->isVisible());
  } else {
    ASSERT_TRUE(bar->isVisible()) << (horizontal ? "across" : "down") << ": " << extent << " in " << room;
    // With 900 in a room of 600 the bar must run to 300; a smaller maximum would leave the last
    // controls out of reach.
    EXPECT_EQ(bar->maximum(), extent - room) << "the far edge can be scrolled to";
  }
}

void ExpectPaneReachable(CMainFrame& frame, CCDWindow* window, const char* step) {
  SCOPED_TRACE(step);
  CPaneWnd* container = window->RecordContainer();
  ASSERT_TRUE(container->isVisible());
  const QList<QWidget*> children = container->ChildWindows();
  ASSERT_FALSE(children.isEmpty());
  QWidget* pane = children.front();
  ASSERT_TRUE(pane->isVisible());
  // The larger of hint and minimum counts in each direction: 700x500 with a minimum of 720x400
  // gives 720x500. The container may move the pane but not squeeze or stretch it.
  EXPECT_EQ(pane->size(), pane->sizeHint().expandedTo(pane->minimumSizeHint())) << "the pane's own size";
  ExpectPlaced(container, pane, Qt::Horizontal);
  ExpectPlaced(container, pane, Qt::Vertical);
  // The container's place is mapped into the frame's coordinates so that it can be compared with
  // the status bar and the frame's width.
  const QRect inFrame(container->mapTo(&frame, QPoint(0, 0)), container->size());
  EXPECT_LE(inFrame.bottom(), frame.MeterStatusBar()->geometry().top()) << "the status bar covers nothing";
  EXPECT_LE(inFrame.right(), frame.width());
}

// The parameter is the language code handed to SetResourceLanguage before any window is made.
class RecordPaneGeometry : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordPaneGeometry, CentredOrScrolledAfterEveryViewChange) {
  SetResourceLanguage(GetParam());
  GetAppSettings().m_destButtons = 1;
  GetAppSettings().m_experience = 10;
  TestTypes types;
  CDocumentHostQt host;
  // The host and the pane makers are in place before the document and the frame are built.
  CTessaroDoc::SetHost(&host);
  RegisterProjectWindow();
  RegisterRecordPaneStep();
  {
    // The inner scope destroys the frame and then the document while the host, a local declared
    // outside it, is still alive and registered.
    CTessaroDoc doc;
    CMainFrame frame;
    frame.resize(1280, 960);
    frame.show();
    QApplication::processEvents();
    CCDWindow* window = CCDWindow::Get();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(CreateJob(types.Find("TAUDIO"), &frame, window->JobPane(), -1, 0, FALSE, JOBMODE_NEW));
    window->FillTrackList(true);

    ClickView(window, VIEW_RECORD);
    ASSERT_EQ(window->ViewState(), VIEW_RECORD);
    ExpectPaneReachable(frame, window, "first switch to the record view");

    // The layout changes while the record view stays open, so the pane gets another size and must
    // be placed again without a view switch.
    GetAppSettings().m_experience = 5;
    window->Refresh();
    QApplication::processEvents();
    QApplication::processEvents();
    ExpectPaneReachable(frame, window, "short layout");
    GetAppSettings().m_experience = 10;
    window->Refresh();
    QApplication::processEvents();
    QApplication::processEvents();
    ExpectPaneReachable(frame, window, "full layout again");

    // The window shrinks while the record view is hidden, so the container has to take up the new
    // size when it is shown again.
    ClickView(window, VIEW_TRACKLIST);
    frame.resize(1100, 700);
    QApplication::processEvents();
    ClickView(window, VIEW_RECORD);
    ExpectPaneReachable(frame, window, "record view again in a smaller window");
    // Only the width is demanded here; at 700 pixels high the pane may still scroll down.
    EXPECT_FALSE(window->RecordContainer()->HorizontalBar()->isVisible())
        << "the pane fits 1100 pixels across: "
        << window->RecordContainer()->ChildWindows().front()->width();

    // Growing with the view open shows whether an offset or a bar from the smaller window is left
    // behind.
    frame.resize(1280, 960);
    QApplication::processEvents();
    QApplication::processEvents();
    ExpectPaneReachable(frame, window, "window made larger");
    doc.DeleteContents();
  }
  // These settings outlive the test, so they are cleared for the next one; the host would
  // otherwise be a pointer to a destroyed local.
  SetRecordPaneMaker(nullptr);
  CTessaroDoc::SetHost(nullptr);
  CTessaroView::SetPaneMaker(nullptr);
  SetResourceLanguage("en");
}

// The whole sequence runs once for each language; in the test names, index 0 is English and 1 is
// German.
INSTANTIATE_TEST_SUITE_P(Languages, RecordPaneGeometry, ::testing::Values("en", "de"));

}  // namespace
