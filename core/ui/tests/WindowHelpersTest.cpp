/*
 * Checks three window helpers against real Qt widgets: the selected rows of a list, the place of a
 * screen point relative to a window's client area, and the colours and wrapping of a text box. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTextEdit>

#include "WindowHelpers.h"

namespace {

TEST(SelectionArray, SelectedRowsAscending) {
  QListWidget list;
  list.setSelectionMode(QAbstractItemView::MultiSelection);
  for (int i = 0; i < 6; ++i) list.addItem(QString::number(i));
  CSelectionArray none(&list);
  EXPECT_EQ(none.GetSize(), 0);
  EXPECT_EQ(none.GetItem(0), -1);

  // Row 4 is selected before row 1, so the expected 1, 4 shows row order and not click order.
  list.item(4)->setSelected(true);
  list.item(1)->setSelected(true);
  CSelectionArray some(&list);
  ASSERT_EQ(some.GetSize(), 2);
  EXPECT_EQ(some.GetItem(0), 1);
  EXPECT_EQ(some.GetItem(1), 4);
  EXPECT_EQ(some.GetItem(2), -1);
  EXPECT_EQ(some.GetItem(-1), -1);
}

TEST(PointTests, AboveBelowAndInsideTheClientArea) {
  QWidget window;
  window.setGeometry(100, 200, 50, 40);
  window.show();
  // The helpers take screen points, so each case's offset is added to the client area's origin.
  const QPoint origin = window.mapToGlobal(QPoint(0, 0));
  struct Case {
    int dx, dy;
    bool above, below, inside;
  };
  // The client area is 50 by 40, so the last inside point is (49, 39). A point left or right of it
  // is neither above nor below, as (60, -5) shows, but column 50 still counts as below.
  const Case cases[] = {
      {10, 10, false, false, true}, {0, 0, false, false, true},  {49, 39, false, false, true},
      {10, -1, true, false, false}, {10, 41, false, true, false}, {-1, -5, false, false, false},
      {60, -5, false, false, false}, {50, 60, false, true, false},
  };
  for (const Case& c : cases) {
    QPoint p = origin + QPoint(c.dx, c.dy);
    EXPECT_EQ(IsPointAboveClient(p, &window), c.above) << c.dx << "," << c.dy;
    EXPECT_EQ(IsPointBelowClient(p, &window), c.below) << c.dx << "," << c.dy;
    EXPECT_EQ(IsPointInClient(p, &window), c.inside) << c.dx << "," << c.dy;
  }
}

TEST(RichEditColors, ButtonFaceColours) {
  QTextEdit edit;
  InitRichEditColors(&edit);
  EXPECT_EQ(edit.palette().color(QPalette::Base), edit.palette().color(QPalette::Button));
  EXPECT_EQ(edit.palette().color(QPalette::Text), edit.palette().color(QPalette::ButtonText));
  EXPECT_EQ(edit.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

}  // namespace
