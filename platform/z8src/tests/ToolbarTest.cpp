#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QMainWindow>
#include <QToolBar>

#include "z8src.h"

TEST(Z8Toolbar, ItemStateWordsAndCommands) {
  QMainWindow main;
  auto* view = new QWidget(&main);
  main.setCentralWidget(view);
  std::vector<UINT> ran;
  TB_SetCommandHandlers([&](UINT id) { ran.push_back(id); }, [](UINT id) { return id != 57603; });
  TB_Init(view);
  HTOOLBAR tb = TB_Create(view, 0x1234);
  ASSERT_NE(tb, nullptr);
  QImage strip(14 * 24, 24, QImage::Format_ARGB32);
  strip.fill(Qt::gray);
  HTBITEM group = TB_AddItem(tb, nullptr, 0, &main, 0x2, "Toggles main toolbar\nMain", &strip, 13 * 24, 0, &strip,
                             13 * 16, 24);
  ASSERT_NE(group, nullptr);
  HTBITEM save = TB_AddItem(tb, group, 57603, &main, 0, "Save the active document\nSave", &strip, 2 * 24, 0, &strip,
                            2 * 16, 24);
  ASSERT_NE(save, nullptr);
  EXPECT_NE(TB_AddItem(tb, group, 0, &main, 0, "", nullptr, -24, 0, nullptr, -16, 24), nullptr);
  EXPECT_EQ(TB_GetStatus(group), 0x2u);
  EXPECT_EQ(TB_GetBarStatus(view), 0x1234u);

  main.show();
  auto* bar = static_cast<QToolBar*>(TB_GetWidget(tb));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  TB_ShowItem(tb, group, FALSE);
  EXPECT_EQ(TB_GetStatus(group) & TBS_HIDDEN, TBS_HIDDEN);
  EXPECT_FALSE(bar->isVisible());
  TB_ShowItem(tb, group, TRUE);
  EXPECT_EQ(TB_GetStatus(group) & TBS_HIDDEN, 0u);
  EXPECT_TRUE(bar->isVisible());

  TB_Update(tb);
  QAction* saveAction = bar->findChild<QAction*>("tb57603");
  ASSERT_NE(saveAction, nullptr);
  EXPECT_FALSE(saveAction->isEnabled());
  EXPECT_EQ(saveAction->toolTip(), "Save");
  // The bar is named by its group's tool tip (the desktop shows it in lists of bars); an icon given
  // later replaces the button's picture from the strip.
  EXPECT_EQ(bar->windowTitle(), "Main");
  QPixmap red(24, 24);
  red.fill(Qt::red);
  TB_SetItemIcon(save, QIcon(red));
  EXPECT_EQ(saveAction->icon().pixmap(24).toImage().pixelColor(3, 3), QColor(Qt::red));
  saveAction->setEnabled(true);
  saveAction->trigger();
  EXPECT_EQ(ran, std::vector<UINT>{57603});

  TB_DelItem(tb, group);
  TB_Release(view);
  EXPECT_EQ(TB_GetBarStatus(view), 0u);
  TB_SetCommandHandlers({}, {});
}

TEST(Z8Colours, FaceColourRuleAndNotify) {
  // Index 7 has no colour, so callers take the face colour (15).
  EXPECT_EQ(Z30_GetSysColor(Z30_COLOR_WINDOWFRAME), 0u);
  EXPECT_NE(Z30_GetSysColor(Z30_COLOR_BTNFACE), Z30_GetSysColor(Z30_COLOR_BTNSHADOW));
  EXPECT_EQ(Z30_Notify(2, 0), 1);
  Z30_SetNotifyHandler([](int code, int) { return code == 2 ? 0 : 1; });
  EXPECT_EQ(Z30_Notify(2, 0), 0);
  Z30_SetNotifyHandler({});
}
