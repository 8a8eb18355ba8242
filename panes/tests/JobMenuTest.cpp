#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "JobMenuMerge.h"
#include "PaneFixture.h"

using namespace doctest;
using namespace panetest;

namespace {

// A job that gives a popup of its own, or none.
class MenuJob : public CTestJob {
 public:
  explicit MenuJob(bool withPopup) {
    if (withPopup) popup = std::make_unique<QMenu>();
    menu = {popup.get(), "&Job Menu", 32889, "Job &Toolbar"};
  }
  int GetMenu(int, LPARAM* out, int) override {
    *out = popup ? reinterpret_cast<LPARAM>(&menu) : 0;
    return popup ? 1 : 0;
  }
  std::unique_ptr<QMenu> popup;
  JOB_MENU menu;
};

QStringList Titles(QMenuBar& bar) {
  QStringList titles;
  for (QAction* action : bar.actions()) titles << action->text();
  return titles;
}

TEST(JobMenu, InsertsBeforeTheLastTwoAndRemovesOnlyItsOwn) {
  QMenuBar bar;
  QMenu* menus[5];
  for (int i = 0; i < 5; ++i) menus[i] = bar.addMenu(QString("M%1").arg(i));
  JobMenuMerge merge;
  MenuJob withPopup(true), without(false);

  merge.Merge(&bar, &withPopup);
  EXPECT_EQ(Titles(bar), (QStringList{"M0", "M1", "M2", "&Job Menu", "M3", "M4"}));
  ASSERT_EQ(menus[2]->actions().size(), 1);
  EXPECT_EQ(menus[2]->actions()[0]->text(), "Job &Toolbar");

  // The next job has no popup: the last one goes, every standard menu stays.
  merge.Merge(&bar, &without);
  EXPECT_EQ(Titles(bar), (QStringList{"M0", "M1", "M2", "M3", "M4"}));
  EXPECT_TRUE(menus[2]->actions().isEmpty());
  merge.Merge(&bar, nullptr);
  merge.Merge(&bar, &without);
  EXPECT_EQ(Titles(bar), (QStringList{"M0", "M1", "M2", "M3", "M4"}));

  // A job that goes away takes its popup with it; the next merge does not trip over it.
  {
    MenuJob passing(true);
    merge.Merge(&bar, &passing);
    EXPECT_EQ(bar.actions().size(), 6);
  }
  EXPECT_EQ(Titles(bar), (QStringList{"M0", "M1", "M2", "M3", "M4"}));
  merge.Merge(&bar, &withPopup);
  EXPECT_EQ(bar.actions().size(), 6);
}

}  // namespace
