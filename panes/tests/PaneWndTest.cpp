/*
 * Checks how a pane container places and scrolls its children, how a caption passes on commands
 * and places its icon and text, and how a skinned pane takes its colours. Sizes are set by hand
 * and LayOut is then called directly, so the expected geometry follows from the numbers in each
 * test. Where the order of notices matters, Listener windows write into one shared log that the
 * test compares as a whole.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "CPaneCaption.h"
#include "CPaneWnd.h"
#include "PaneScroll.h"

namespace {

// Records the pane events it receives, in order, under a name.
class Listener : public QWidget {
 public:
  // The log is borrowed and must outlive the listener; several listeners share one, which is what
  // makes their order visible.
  Listener(std::vector<std::string>* log, std::string name, QWidget* parent = nullptr)
      : QWidget(parent), log_(log), name_(std::move(name)) {}
  bool event(QEvent* e) override {
    if (e->type() == PaneSizeEvent::Type()) {
      // The size comes from the event, not from the listener's own geometry: the listeners here
      // are never resized, yet they log 300x200.
      const auto* notice = static_cast<PaneSizeEvent*>(e);
      log_->push_back(name_ + " size " + std::to_string(notice->size.width()) + "x" +
                      std::to_string(notice->size.height()));
      return true;
    }
    if (e->type() == PaneCommandEvent::Type()) {
      log_->push_back(name_ + " command " + std::to_string(static_cast<PaneCommandEvent*>(e)->id));
      return true;
    }
    return QWidget::event(e);
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

TEST(PaneWnd, SelfSlotLaysOutEveryChildAndAllNotifiedWindowsHearTheSize) {
  std::vector<std::string> log;
  CPaneWnd pane;
  // A pane that lists itself in slot 0 lays out its children instead of a list, so late is covered
  // without being entered anywhere.
  pane.panes[0] = &pane;
  auto* early = new QWidget(&pane);
  std::vector<std::unique_ptr<Listener>> listeners;
  for (int i = 0; i < kPaneSlots; ++i) {
    listeners.push_back(std::make_unique<Listener>(&log, "n" + std::to_string(i)));
    pane.notified[i] = listeners.back().get();
  }
  auto* late = new QWidget(&pane);  // made after the container was set up
  pane.resize(300, 200);
  pane.LayOut();
  EXPECT_EQ(early->geometry(), QRect(0, 0, 300, 200));
  EXPECT_EQ(late->geometry(), QRect(0, 0, 300, 200));
  // One notice per slot. The pane is not shown, so Qt holds back its resize event and only the
  // LayOut call sends notices.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log.front(), "n0 size 300x200");
  EXPECT_EQ(log.back(), "n4 size 300x200");

  // Listed panes: only those up to the first empty slot.
  CPaneWnd listed;
  auto* first = new QWidget(&listed);
  auto* skipped = new QWidget(&listed);
  auto* other = new QWidget(&listed);
  skipped->setGeometry(1, 2, 3, 4);
  listed.panes[0] = first;
  // Slot 1 stays empty, so the walk ends there and slot 2 is not reached. The widget in no slot
  // keeps its geometry too.
  listed.panes[2] = other;
  listed.resize(120, 80);
  listed.LayOut();
  EXPECT_EQ(first->geometry(), QRect(0, 0, 120, 80));
  EXPECT_EQ(skipped->geometry(), QRect(1, 2, 3, 4));
  EXPECT_NE(other->geometry(), QRect(0, 0, 120, 80));
}

TEST(PaneWnd, ScrolledChildIsCentredWhenItFitsAndScrollsWhenItDoesNot) {
  CPaneWnd pane;
  pane.scroll = true;
  auto* child = new QWidget(&pane);
  child->resize(100, 60);
  pane.resize(300, 200);
  pane.show();
  pane.LayOut();
  // Half of the free space on each axis: (300 - 100) / 2 = 100 and (200 - 60) / 2 = 70.
  EXPECT_EQ(child->pos(), QPoint(100, 70));
  EXPECT_FALSE(pane.HorizontalBar()->isVisible());
  EXPECT_FALSE(pane.VerticalBar()->isVisible());

  child->resize(100, 500);
  pane.LayOut();
  ASSERT_TRUE(pane.VerticalBar()->isVisible());
  EXPECT_FALSE(pane.HorizontalBar()->isVisible());
  // The vertical bar takes width but no height, so the child is centred in the narrowed client
  // while a page stays 200.
  const QRect client = pane.ClientRect();
  EXPECT_EQ(client.height(), 200);
  EXPECT_EQ(child->x(), (client.width() - 100) / 2);
  EXPECT_EQ(child->y(), 0);
  // The child sits at minus the scroll position. From 0 one page leads to 200; the bottom is 500 -
  // 200 = 300.
  pane.Scroll(Qt::Vertical, SCROLL_PAGEDOWN);
  EXPECT_EQ(pane.ScrollPosition(Qt::Vertical), 200);
  EXPECT_EQ(child->y(), -200);
  pane.Scroll(Qt::Vertical, SCROLL_BOTTOM);
  EXPECT_EQ(child->y(), -300);  // the child's foot meets the client's
  pane.Scroll(Qt::Vertical, SCROLL_THUMBTRACK, 42);
  EXPECT_EQ(child->y(), -42);
}

// The highest position is maximum - page, here 500 - 100 = 400. A line is one step; a page is 100
// and is cut at the ends, so 60 - 100 gives 0 and 350 + 100 gives 400.
TEST(PaneWnd, ScrollRequestsMoveThePositionWithinTheRange) {
  struct Case {
    int code, position, page, maximum, thumb, expected;
  } cases[] = {
      {SCROLL_LINEUP, 0, 100, 500, 0, 0},
      {SCROLL_LINEUP, 5, 100, 500, 0, 4},
      {SCROLL_LINEDOWN, 399, 100, 500, 0, 400},
      {SCROLL_LINEDOWN, 400, 100, 500, 0, 400},  // position + page reached the maximum
      {SCROLL_PAGEUP, 60, 100, 500, 0, 0},       // less than a page above the top
      {SCROLL_PAGEUP, 250, 100, 500, 0, 150},
      {SCROLL_PAGEDOWN, 350, 100, 500, 0, 400},
      {SCROLL_TOP, 300, 100, 500, 0, 0},
      {SCROLL_BOTTOM, 0, 100, 500, 0, 400},
      {SCROLL_THUMBPOSITION, 0, 100, 500, 123, 123},
      {SCROLL_THUMBTRACK, 0, 100, 500, 77, 77},
      {8, 77, 100, 500, 0, 77},  // codes above 7 keep the position
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextScrollPosition(c.code, c.position, c.page, c.maximum, c.thumb), c.expected)
        << "code " << c.code << " from " << c.position;
}

TEST(PaneCaption, ButtonCommandReachesTheParentBeforeTheOwner) {
  std::vector<std::string> log;
  Listener parent(&log, "parent");
  Listener owner(&log, "owner");
  auto* caption = new CPaneCaption(32919, &parent);
  caption->owner = &owner;
  caption->resize(200, 20);
  parent.show();
  ASSERT_NE(caption->Button(), nullptr);
  EXPECT_EQ(caption->Button()->text(), "max");
  // The 16 pixel button leaves 2 pixels free at the right: 200 - 16 - 2 = 182.
  EXPECT_EQ(caption->Button()->geometry(), QRect(182, 2, 16, 16));
  QTest::mouseClick(caption->Button(), Qt::LeftButton);
  // The owner hears the command even though the parent has already reported the event as handled.
  EXPECT_EQ(log, (std::vector<std::string>{"parent command 32919", "owner command 32919"}));
  log.clear();
  // An id other than the button's goes to the owner alone.
  caption->OnCommand(100);
  EXPECT_EQ(log, std::vector<std::string>{"owner command 100"});
  caption->SetButtonState(true);
  EXPECT_EQ(caption->Button()->text(), "res");

  // Without a button nothing goes to the parent.
  log.clear();
  auto* plain = new CPaneCaption(-1, &parent);
  EXPECT_EQ(plain->Button(), nullptr);
  // The id equals the one the caption was made with, but with no button that match must not count
  // as a button press.
  plain->OnCommand(UINT(-1));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(CPaneCaption::Current(), plain);
}

TEST(PaneCaption, ShortCaptionDrawsIconAndTextAtTheTop) {
  CPaneCaption caption;
  caption.SetIcon(QIcon(QPixmap(16, 16)), 3, false);
  caption.SetText("Tracks");
  caption.resize(200, 40);
  // Centred in the height: (40 - 16) / 2 = 12. The text starts after the icon with 2 pixels on
  // either side of it, at 20.
  EXPECT_EQ(caption.IconPosition(), QPoint(2, 12));
  EXPECT_EQ(caption.TextPosition().x(), 2 * 2 + 16);
  caption.resize(200, 6);
  // At height 6 centring would give (6 - 16) / 2 = -5, so the position is held at 0.
  EXPECT_EQ(caption.IconPosition().y(), 0);
  EXPECT_EQ(caption.TextPosition().y(), 0);
  // The result is not the new state: the call returns true while the caption becomes inactive.
  EXPECT_TRUE(caption.SetActive(false, true));
  EXPECT_FALSE(caption.IsActive());
}

}  // namespace

namespace {

// The record pane's skinned background follows the palette: dark under a dark palette, so the pane's
// light texts stay readable.
TEST(PaneWnd, SkinnedBackgroundFollowsADarkPalette) {
  CPaneWnd pane;
  pane.eraseBackground = true;
  pane.skinIndex = 0;
  pane.resize(120, 80);
  QPalette dark = pane.palette();
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
    dark.setColor(role, QColor(0x20, 0x20, 0x24));
  for (QPalette::ColorRole role : {QPalette::Light, QPalette::WindowText, QPalette::Text})
    dark.setColor(role, QColor(0xee, 0xee, 0xee));
  pane.setPalette(dark);
  // The middle of the 120x80 pane. The dark colour has lightness (32 + 36) / 2 = 34, so the limit
  // of 80 leaves room for the skin's shading but not for a light background.
  const QColor painted = pane.grab().toImage().pixelColor(60, 40);
  EXPECT_LT(painted.lightness(), 80) << painted.name().toStdString();
}

}  // namespace
