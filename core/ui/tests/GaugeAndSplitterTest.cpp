/*
 * Checks the geometry of the disc meter and of the splitter bar. Most of it is plain arithmetic:
 * tables of sizes go into the compute functions and the rectangles, ticks and ratios are compared,
 * with no window needed. The last test then drives a real bar between two panes with mouse and
 * keyboard, and its steps build on each other, since each starts from the ratio the step before
 * left behind.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "CMeterStatusBar.h"
#include "CSplitterBar.h"

namespace {

// Labels 10 pixels per character.
int LabelWidth(const std::string& label) { return static_cast<int>(label.size()) * 10; }

// Keeps the order of the marks, so the tables also check that the largest capacity comes first.
std::vector<std::string> Labels(const GaugeGeometry& g) {
  std::vector<std::string> out;
  for (const GaugeMark& m : g.marks) out.push_back(m.label);
  return out;
}

}  // namespace

// The fill may use the width less 2, so 202 leaves 200. Half of the meter, 166500 of 333000, fills
// 100; 100000 on a meter of 81000 stops at 200 and no longer fits. Fractions are cut off: 2000 ×
// 2000000 / 2293600 is 1743.98 and gives 1743.
TEST(Gauge, FillColourAndMarks) {
  struct Case {
    long used, meter;
    int width;
    int fillRight;
    bool fits;
    std::vector<std::string> labels;
  } cases[] = {
      {100000, 81000, 202, 200, false, {"18"}},                  // over a small meter: full and red
      {0, 333000, 202, 0, true, {"74", "63", "18"}},             // default meter: no 80, no DVD marks
      {333000, 333000, 202, 200, true, {"74", "63", "18"}},
      {166500, 333000, 202, 100, true, {"74", "63", "18"}},
      {360000, 360000, 202, 200, true, {"80", "63", "18"}},      // "74" would overlap the "80" label
      {2293600, 2293600, 1002, 1000, true, {"DVD4.7", "DVD3.95", "80", "63", "18"}},
      {5, 0, 202, 200, false, {}},                               // meter size 0 counts as 1
      {2000000, 2293600, 2002, 1743, true, {"DVD4.7", "DVD3.95", "80", "74", "63", "18"}},  // w × used beyond 32 bits
  };
  for (const Case& c : cases) {
    GaugeGeometry g = ComputeGauge(0, c.width, c.used, c.meter, LabelWidth);
    EXPECT_EQ(g.fillRight, c.fillRight) << c.used << "/" << c.meter;
    EXPECT_EQ(g.fits, c.fits) << c.used << "/" << c.meter;
    EXPECT_EQ(Labels(g), c.labels) << c.used << "/" << c.meter;
  }
  // Marks sit at their capacity and their labels end two pixels left of the tick.
  GaugeGeometry g = ComputeGauge(10, 202, 0, 333000, LabelWidth);
  ASSERT_FALSE(g.marks.empty());
  // The gauge starts at 10 and the mark lies at the full meter, so its tick is at 210. The label
  // "74" is 20 wide and so starts at 188.
  EXPECT_EQ(g.marks[0].tick, 10 + 200);
  EXPECT_EQ(g.marks[0].labelLeft, 10 + 200 - 20 - 2);
  long used = 0, meter = 0;
  EXPECT_TRUE(ParseMeterText("12 34 2", used, meter));
  EXPECT_EQ(used, 12);
  EXPECT_FALSE(ParseMeterText("CD Meter", used, meter));
}

// Orientation 1 is a bar lying between an upper and a lower pane, 0 one standing between left and
// right. The ratio is taken of the whole extent and the bar's thickness comes off the second pane:
// 300 × 0.5 puts the bar at 150, and the lower pane gets 300 - 154 = 146.
TEST(Splitter, LayoutTables) {
  struct Case {
    int orientation, w, h, t;
    float ratio;
    QRect bar, before, after;
  } cases[] = {
      {1, 400, 300, 4, 0.0f, {0, 0, 400, 4}, {0, 0, 400, 0}, {0, 4, 400, 296}},
      {1, 400, 300, 4, 0.5f, {0, 150, 400, 4}, {0, 0, 400, 150}, {0, 154, 400, 146}},
      {0, 400, 300, 5, 0.25f, {100, 0, 5, 300}, {0, 0, 100, 300}, {105, 0, 295, 300}},
      {0, 0, 0, 4, 0.5f, {0, 0, 4, 0}, {0, 0, 0, 0}, {4, 0, 0, 0}},  // zero size: nothing negative
  };
  for (const Case& c : cases) {
    SplitterLayoutResult r = ComputeSplitterLayout(c.orientation, c.w, c.h, c.t, c.ratio);
    EXPECT_EQ(r.bar, c.bar);
    EXPECT_EQ(r.before, c.before);
    EXPECT_EQ(r.after, c.after);
  }
  // The position is held between 0 and the extent less the thickness, so 500 becomes 296 and the
  // bar stays visible.
  EXPECT_FLOAT_EQ(RatioForPosition(500, 300, 4, 0.5f), 296.0f / 300.0f);
  EXPECT_FLOAT_EQ(RatioForPosition(-20, 300, 4, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(RatioForPosition(10, 0, 4, 0.3f), 0.3f);  // zero-size parent: ratio kept
}

TEST(Splitter, DraggingEscapeAndResizing) {
  QWidget top;
  top.resize(400, 300);
  auto* host = new CSplitHost(&top);
  host->setGeometry(0, 0, 400, 300);
  auto* above = new QWidget(host);
  auto* below = new QWidget(host);
  auto* bar = new CSplitterBar(1, 0.5f);
  ASSERT_TRUE(bar->CreateBar(host, 0, 3));
  host->SetSplitter(bar);
  bar->AttachPane(above, 2);
  bar->AttachPane(below, 3);
  EXPECT_FALSE(bar->AttachPane(below, 4));
  bar->RecalcLayout();
  top.show();
  EXPECT_EQ(above->height(), 150);

  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(5, 1));  // a click without movement
  EXPECT_FLOAT_EQ(bar->GetRatio(), 0.5f);

  // Escape during a drag drops the move of 60 pixels and ends the drag.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, 1));
  QTest::mouseMove(bar, QPoint(5, 61));
  QTest::keyClick(bar, Qt::Key_Escape);
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_FLOAT_EQ(bar->GetRatio(), 0.5f);

  // Mouse positions are relative to the bar. Going from 1 to 31 moves it by 30, from 150 to 180,
  // whatever point of the bar was grabbed.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, 1));
  QTest::mouseMove(bar, QPoint(5, 31));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(5, 31));
  EXPECT_FLOAT_EQ(bar->GetRatio(), 180.0f / 300.0f);
  EXPECT_EQ(above->height(), 180);

  // Releasing beyond the bottom puts the bar at the parent height minus its height.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, 1));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(5, 500));
  EXPECT_EQ(bar->y(), 300 - bar->height());

  // Resizing keeps the ratio, not the pixels: a quarter of the new height of 600 is 150.
  bar->SetRatio(0.25f, TRUE);
  host->resize(400, 600);
  EXPECT_FLOAT_EQ(bar->GetRatio(), 0.25f);
  EXPECT_EQ(above->height(), 150);
  EXPECT_EQ(below->y(), 150 + bar->height());

  // An orientation other than 0 or 1 is refused when the bar is created, not in the constructor.
  CSplitterBar wrong(2, 0.5f);
  EXPECT_FALSE(wrong.CreateBar(host, 0, 4));
}
