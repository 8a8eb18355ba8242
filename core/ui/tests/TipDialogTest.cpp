/*
 * Drives the tip dialog against a temporary three-line tip file, building three dialogs in turn.
 * The second one relies on what the first left behind, both for the tip it opens with and for the
 * StartUp value, so the blocks must keep their order.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "CTipDlg.h"
#include "DialogDriver.h"
#include "SettingsStore.h"
#include "TestEnv.h"

namespace {

TEST(TipDialog, NextTipCloseStoresTheBoxEscapeStoresNothing) {
  ScopedLanguage english("en");
  const std::string path = testsupport::MakeTempDir("tips") + "/tips.txt";
  testsupport::WriteFile(path, "One\nTwo\nThree\n");
  {
    CTipDlg dialog(nullptr, path);
    EXPECT_TRUE(dialog.ShowAtStartup());
    EXPECT_EQ(dialog.TipText()->text(), "One");
    QTest::mouseClick(dialog.NextButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.TipText()->text(), "Two");
    // Set up before DoModal, which blocks until the dialog is ended from inside its own loop.
    WhenShown<CTipDlg>([](CTipDlg* d) {
      d->StartupBox()->setChecked(false);
      PressKey(d, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  }
  // The default -1 tells a key never written from a stored 0 or 1.
  EXPECT_EQ(ReadSettingInt(kTipSection, "StartUp", -1), -1) << "Escape stores nothing";
  {
    CTipDlg dialog(nullptr, path);
    EXPECT_EQ(dialog.TipText()->text(), "Three") << "the next showing goes on after the last tip shown";
    WhenShown<CTipDlg>([](CTipDlg* d) {
      d->StartupBox()->setChecked(false);
      d->accept();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
  }
  // The box was cleared, yet 1 is stored: the number is not the box's own state.
  EXPECT_EQ(ReadSettingInt(kTipSection, "StartUp", -1), 1);
  CTipDlg missing(nullptr, testsupport::MakeTempDir("none") + "/tips.txt");
  EXPECT_FALSE(missing.TipRead());
  EXPECT_FALSE(missing.NextButton()->isEnabled());
  EXPECT_EQ(missing.TipText()->text(), Res(256));
}

}  // namespace
