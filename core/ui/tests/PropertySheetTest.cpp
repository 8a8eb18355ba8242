// The program's property sheet.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdlib>

#include "CPropertyPage.h"
#include "DialogDriver.h"
#include "DialogTextIds.h"
#include "IconResources.h"
#include "TPropertySheet.h"

namespace {

// Checks how a property sheet talks to its pages, using pages that append "title:event" to a log
// owned by the test. A callback is registered with WhenShown before DoModal blocks; it receives
// the shown sheet, operates its tabs and buttons and ends it. The test then checks the return
// code, the last active page, the log or geometry copied out by the callback. Pages hold the log
// by reference, so it must outlive them, and allowLeave decides whether a page lets itself be
// left.
class LogPage : public CPropertyPage {
 public:
  LogPage(const CString& title, std::vector<std::string>& log) : CPropertyPage(title), log_(log) {}
  // The comma operator logs the call first and then yields the return value, so a refused
  // OnKillActive would be logged too.
  BOOL OnSetActive() override { return Note("set"), TRUE; }
  BOOL OnKillActive() override { return Note("kill"), allowLeave; }
  void OnOK() override { Note("ok"); }
  void OnCancel() override { Note("cancel"); }
  bool allowLeave = true;

 private:
  void Note(const char* what) { log_.push_back(GetTitle() + ":" + what); }
  std::vector<std::string>& log_;
};

QPushButton* SheetButton(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }

struct SheetFixture : ::testing::Test {
  // The source is static and outlives the sheet that used it. An empty one brings back the
  // default, also after a test that stopped early.
  void TearDown() override { TPropertySheet::SetStackedTabsSource({}); }
  std::vector<std::string> log;
};

TEST_F(SheetFixture, HelpAndApplyAreOffUnlessSwitchedOn) {
  for (int on = 0; on < 2; ++on) {
    // The second round runs in German, so the button texts are compared with the resource strings
    // of another language as well.
    ScopedLanguage lang(on ? "de" : "en");
    TPropertySheet sheet("Properties");
    if (on) {
      sheet.EnableHelp(TRUE);
      sheet.EnableApply(TRUE);
    }
    auto* page = new LogPage("A", log);
    sheet.AddPage(page);
    EXPECT_EQ(page->HasHelp(), on);
    WhenShown<TPropertySheet>([&](TPropertySheet* s) {
      EXPECT_EQ(SheetButton(s, "help")->isVisible(), bool(on));
      EXPECT_EQ(SheetButton(s, "apply")->isVisible(), bool(on));
      EXPECT_EQ(SheetButton(s, "ok")->text(), Res(kIdsButtonOk));
      EXPECT_EQ(SheetButton(s, "cancel")->text(), Res(kIdsButtonCancel));
      EXPECT_EQ(SheetButton(s, "apply")->text(), Res(kIdsButtonApply));
      EXPECT_EQ(s->windowTitle(), "Properties");
      // Ends the loop inside DoModal; without it the test would wait forever.
      s->done(IDCANCEL);
    });
    sheet.DoModal();
  }
}

TEST_F(SheetFixture, OkAndCancelRememberThePageAndNotifyShownPages) {
  // The 1 opens the sheet on B. A is never shown and therefore has no entry in the expected log.
  TPropertySheet sheet("Sheet", nullptr, 1);
  sheet.AddPage(new LogPage("A", log));
  sheet.AddPage(new LogPage("B", log));
  sheet.AddPage(new LogPage("C", log));
  WhenShown<TPropertySheet>([&](TPropertySheet* s) {
    EXPECT_EQ(s->GetActiveIndex(), 1);
    s->TabWidget()->setCurrentIndex(2);
    SheetButton(s, "ok")->click();
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(sheet.GetLastActivePage(), 2);
  // Changing tabs kills B before C is set. OK first asks the active page C to be left, and only
  // then sends "ok" to the pages that were shown, in page order.
  EXPECT_EQ(log, (std::vector<std::string>{"B:set", "B:kill", "C:set", "C:kill", "B:ok", "C:ok"}));

  log.clear();
  TPropertySheet other("Sheet");
  other.AddPage(new LogPage("A", log));
  other.AddPage(new LogPage("B", log));
  WhenShown<TPropertySheet>([&](TPropertySheet* s) { PressKey(s, Qt::Key_Escape); });
  EXPECT_EQ(other.DoModal(), IDCANCEL);
  EXPECT_EQ(other.GetLastActivePage(), 0);
  // Escape does not ask the page whether it may be left, so there is no "kill" entry, and B, never
  // shown, is not told of the cancel.
  EXPECT_EQ(log, (std::vector<std::string>{"A:set", "A:cancel"}));
}

TEST_F(SheetFixture, APageThatRefusesToLeaveKeepsTheSheetOpen) {
  TPropertySheet sheet("Sheet");
  auto* a = new LogPage("A", log);
  a->allowLeave = false;
  sheet.AddPage(a);
  sheet.AddPage(new LogPage("B", log));
  WhenShown<TPropertySheet>([&](TPropertySheet* s) {
    s->TabWidget()->setCurrentIndex(1);
    // The tab is already back on 0 when setCurrentIndex returns: the refusal is undone within the
    // call, not later in the event loop.
    EXPECT_EQ(s->TabWidget()->currentIndex(), 0);
    SheetButton(s, "ok")->click();
    EXPECT_TRUE(s->isVisible());
    // Releases the page so that the second click can end DoModal.
    a->allowLeave = true;
    SheetButton(s, "ok")->click();
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
}

TEST_F(SheetFixture, StackedTabsSettingChoosesScrollingRow) {
  for (bool stacked : {true, false}) {
    // The source stays installed after the lambda's surroundings are gone, so it copies the flag
    // instead of referring to the loop variable.
    TPropertySheet::SetStackedTabsSource([stacked] { return stacked; });
    TPropertySheet sheet("Sheet");
    for (int i = 0; i < 3; ++i) sheet.AddPage(new LogPage("Page " + std::to_string(i), log));
    WhenShown<TPropertySheet>([&](TPropertySheet* s) {
      EXPECT_EQ(s->TabWidget()->usesScrollButtons(), !stacked);
      s->done(IDOK);
    });
    sheet.DoModal();
  }
  TPropertySheet::SetStackedTabsSource({});
  EXPECT_TRUE(TPropertySheet::StackedTabs());  // the setting's default
}

// A sheet is placed once its tab row took its room: centred over its window, its tabs and buttons on the
// screen's available area, also where the window stands at the screen's edge.
TEST_F(SheetFixture, SheetIsPlacedWithItsFinalSizeInsideTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (bool atEdge : {false, true}) {
    QWidget owner;
    owner.setGeometry(0, 0, 360, 240);
    // At the edge the owner's 360 pixels reach the right side of the screen, so a wider sheet
    // centred over it would stick out and has to be moved back.
    owner.move(atEdge ? screen.right() - 360 : screen.center().x() - 180, screen.center().y() - 120);
    owner.show();
    TPropertySheet sheet("Sheet", &owner);
    for (int i = 0; i < 4; ++i) sheet.AddPage(new LogPage("Long tab " + std::to_string(i), log));
    QRect placed;
    int tabRow = 0;
    WhenShown<TPropertySheet>([&](TPropertySheet* s) {
      // Measured while the sheet is up, and checked after DoModal has returned.
      placed = s->frameGeometry();
      tabRow = s->TabWidget()->tabBar()->sizeHint().width();
      s->done(IDCANCEL);
    });
    sheet.DoModal();
    EXPECT_GE(placed.width(), tabRow);
    EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.width();
    if (!atEdge) {
      // The slack of 2 pixels absorbs the rounding of centres to whole pixels for even and odd
      // widths.
      EXPECT_LE(std::abs(placed.center().x() - owner.frameGeometry().center().x()), 2) << placed.x();
    }
  }
}

// A tab row wider than the screen (long titles, as a translation makes them) scrolls even where every tab
// should stay in view: the sheet with its last tab, OK and Cancel stays on the screen.
TEST_F(SheetFixture, ATabRowWiderThanTheScreenScrolls) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  TPropertySheet::SetStackedTabsSource([] { return true; });
  TPropertySheet sheet("Sheet");
  for (int i = 0; i < 12; ++i) sheet.AddPage(new LogPage("Page with a long title " + std::to_string(i), log));
  QRect placed, buttons;
  bool scrolls = false;
  WhenShown<TPropertySheet>([&](TPropertySheet* s) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // laid out as it is painted
    placed = s->frameGeometry();
    scrolls = s->TabWidget()->usesScrollButtons();
    QPushButton* ok = SheetButton(s, "ok");
    // The button's position is relative to its parent; mapToGlobal makes the rectangle comparable
    // with the screen's.
    buttons = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    s->done(IDCANCEL);
  });
  sheet.DoModal();
  TPropertySheet::SetStackedTabsSource({});
  EXPECT_TRUE(scrolls);
  EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.width() << " on " << screen.width();
  EXPECT_TRUE(screen.contains(buttons));
}

TEST_F(SheetFixture, EmbeddedSheetEndsItsDialogWithItsCode) {
  for (const char* press : {"ok", "cancel"}) {
    QDialog host;
    auto* sheet = new TPropertySheet("Inner", &host);
    // Embedded, the sheet is a plain child of the host, and its OK and Cancel must end the host's
    // exec with their own code.
    sheet->SetEmbedded(TRUE);
    sheet->AddPage(new LogPage("A", log));
    (new QVBoxLayout(&host))->addWidget(sheet);
    EXPECT_FALSE(sheet->isWindow());
    WhenShown<QDialog>([&](QDialog* d) {
      // The callback is typed for QDialog in general, so it acts only on the host.
      if (d != &host) return;
      SheetButton(sheet, press)->click();
    });
    EXPECT_EQ(host.exec(), std::string(press) == "ok" ? IDOK : IDCANCEL);
    EXPECT_EQ(sheet->GetLastActivePage(), 0);
  }
}

TEST_F(SheetFixture, IconFromTheIconResources) {
  RegisterIconResource(0x123, QIcon());  // no icon 0x123, whatever ran before in this process
  TPropertySheet sheet("Sheet");
  sheet.SetIconId(0x7770123);  // no icon 0x123: nothing changes
  EXPECT_TRUE(sheet.GetHeaderIcon().isNull());
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::red);
  RegisterIconResource(0x123, QIcon(pixmap));
  // The id's low 16 bits are 0x0123, and it finds the icon registered as 0x123: the higher digits
  // play no part in the lookup.
  sheet.SetIconId(0x7770123);
  EXPECT_FALSE(sheet.GetHeaderIcon().isNull());
  RegisterIconResource(0x123, QIcon());
}

}  // namespace
