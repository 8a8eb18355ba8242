// The Layerlap settings dialog and the split question: the limit follows its check box, OK stores the
// three settings, Cancel none; Split and Remove answer the planner.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "LayerlapDialogs.h"
#include "LayerlapSet.h"
#include "ResStrings.h"

TEST(LayerlapDialogs, SettingsFollowTheSplitBoxAndAreStoredOnOk) {
  SetResourceLanguage("en");
  AppSettingKeys();
  CAppSettings& s = GetAppSettings();
  s.m_layerlap = FALSE;
  s.m_splitFiles = FALSE;
  s.m_splitFileLimit = 750;
  for (const bool ok : {false, true}) {
    QTimer::singleShot(0, [ok] {
      auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      auto* split = dlg->findChild<QCheckBox*>("check1377");
      auto* limit = dlg->findChild<QSpinBox*>("edit1387");
      EXPECT_FALSE(limit->isEnabled());  // splitting is off
      split->click();
      EXPECT_TRUE(limit->isEnabled());
      dlg->findChild<QCheckBox*>("check1376")->click();
      limit->setValue(20000);  // held to the range
      EXPECT_EQ(limit->value(), 10000);
      ok ? dlg->accept() : dlg->reject();
    });
    EXPECT_EQ(RunLayerlapSettings(nullptr), ok ? IDOK : IDCANCEL);
    EXPECT_EQ(bool(s.m_layerlap), ok);
    EXPECT_EQ(bool(s.m_splitFiles), ok);
    EXPECT_EQ(s.m_splitFileLimit, ok ? 10000 : 750);
  }
}

TEST(LayerlapDialogs, SplitOrRemoveAnswersThePlanner) {
  SetResourceLanguage("en");
  RegisterSpanDialogs();
  for (const char* button : {"split", "remove"}) {
    QTimer::singleShot(0, [button] {
      auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      EXPECT_TRUE(dlg->findChild<QLabel*>("text1112")->text().contains("\\BIG.DAT\\"));
      dlg->findChild<QPushButton*>(button)->click();
    });
    EXPECT_EQ(AskFileSplit("\\BIG.DAT\\"), std::string(button) == "split" ? IDOK : IDCANCEL) << button;
  }
  SetFileSplitAsker(nullptr);
}
