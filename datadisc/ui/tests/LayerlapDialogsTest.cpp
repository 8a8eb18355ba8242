// The Layerlap settings dialog and the split question: the limit follows its check box and is checked against
// its range, OK stores the three settings, Cancel none; Split and Remove answer the planner.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "LayerlapDialogs.h"
#include "LayerlapSet.h"
#include "MessageService.h"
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
      auto* limit = dlg->findChild<QLineEdit*>("edit1387");
      auto* arrows = dlg->findChild<QSpinBox*>("spin1386");
      ASSERT_NE(limit, nullptr);
      EXPECT_EQ(limit->text().toStdString(), "750");
      EXPECT_FALSE(limit->isEnabled());  // splitting is off
      EXPECT_FALSE(arrows->isEnabled());
      split->click();
      EXPECT_TRUE(limit->isEnabled());
      dlg->findChild<QCheckBox*>("check1376")->click();
      limit->setText("9999");
      arrows->stepBy(5);  // from the typed value, held to the range
      EXPECT_EQ(limit->text().toStdString(), "10000");
      ok ? dlg->accept() : dlg->reject();
    });
    EXPECT_EQ(RunLayerlapSettings(nullptr), ok ? IDOK : IDCANCEL);
    EXPECT_EQ(bool(s.m_layerlap), ok);
    EXPECT_EQ(bool(s.m_splitFiles), ok);
    EXPECT_EQ(s.m_splitFileLimit, ok ? 10000 : 750);
  }
}

// A limit typed outside 10 to 10000 is refused on OK with the range named, and the dialog stays with the field;
// one within it is stored. A field switched off keeps the limit it had.
TEST(LayerlapDialogs, TypedLimitIsCheckedAgainstItsRange) {
  SetResourceLanguage("en");
  AppSettingKeys();
  ScopedScriptedMessages messages;
  CAppSettings& s = GetAppSettings();
  s.m_splitFiles = TRUE;
  s.m_splitFileLimit = 750;
  QTimer::singleShot(0, [&messages] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    auto* limit = dlg->findChild<QLineEdit*>("edit1387");
    ASSERT_NE(limit, nullptr);
    QPushButton* ok = dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    for (const char* typed : {"5", "9", "10001", "99999999999", "-10", "abc", "", "7.5"}) {
      messages.Clear();
      limit->selectAll();
      limit->del();
      QTest::keyClicks(limit, typed);
      QTest::mouseClick(ok, Qt::LeftButton);
      ASSERT_EQ(messages.Shown().size(), 1u) << typed;
      EXPECT_EQ(messages.Shown()[0].text, "Please enter an integer between 10 and 10000.") << typed;
      EXPECT_TRUE(dlg->isVisible()) << typed;
      EXPECT_EQ(limit->selectedText(), limit->text()) << typed;
    }
    messages.Clear();
    limit->setText(" 10 ");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(messages.Shown().empty());
  });
  EXPECT_EQ(RunLayerlapSettings(nullptr), IDOK);
  EXPECT_EQ(s.m_splitFileLimit, 10);

  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->findChild<QLineEdit*>("edit1387")->setText("5");
    dlg->findChild<QCheckBox*>("check1377")->click();  // splitting off
    dlg->accept();
  });
  EXPECT_EQ(RunLayerlapSettings(nullptr), IDOK);
  EXPECT_TRUE(messages.Shown().empty());
  EXPECT_FALSE(s.m_splitFiles);
  EXPECT_EQ(s.m_splitFileLimit, 10);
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
