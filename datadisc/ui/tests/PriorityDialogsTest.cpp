/*
 * Checks the priority levels dialog and the level combo on the placement page, which both work
 * from the list behind PriorityLevels(). LoadPriorityLevels fills that list before each test. The
 * dialog holds its edits back until accept, while the page adds a level as soon as it meets a file
 * whose priority has none. OK on the page writes the chosen value to its files and calls the
 * restore handler only if something changed.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTreeWidget>

#include "../../tests/TreeFixture.h"
#include "MessageService.h"
#include "PlacePriorities.h"
#include "PlaceProperties.h"
#include "PriorityLevelsDlg.h"

namespace {

class PriorityDialogsTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    LoadPriorityLevels();  // no key: High, Normal, Low
  }
  void TearDown() override {
    // A test's handler may capture its locals by reference, so it must not stay installed after
    // the test.
    SetRestorePlacementOrderHandler(nullptr);
    // The list outlives the test, so levels added there are dropped here.
    PriorityLevels().clear();
    TreeTest::TearDown();
  }
  // Gives each row as "description=value" from top to bottom, so one comparison covers both
  // content and sort order.
  static std::vector<std::string> Rows(QTreeWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      out.push_back((list->topLevelItem(i)->text(0) + "=" + list->topLevelItem(i)->text(1)).toStdString());
    return out;
  }
  static std::vector<std::string> Items(QComboBox* combo) {
    std::vector<std::string> out;
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdString());
    return out;
  }
  ScopedScriptedMessages messages;
};

TEST_F(PriorityDialogsTest, DefaultsHighestFirstInTheDialogAndInOrderInTheCombo) {
  CPriorityLevelsDlg dlg;
  EXPECT_EQ(Rows(dlg.List()), (std::vector<std::string>{"High=10000", "Normal=5000", "Low=0"}));
  // Limits the arrows only; the value field takes far larger numbers, as the next test shows.
  EXPECT_EQ(dlg.Spin()->maximum(), 32767);
  CFsFileEntry* f = File(root, "A.TXT");
  PlaceProperties page({f});
  EXPECT_EQ(Items(page.LevelCombo()), (std::vector<std::string>{"High", "Normal", "Low"}));
  // A new file's priority matches the 5000 of Normal.
  EXPECT_EQ(page.LevelCombo()->currentText().toStdString(), "Normal");
  EXPECT_FALSE(page.HasHelp());
}

TEST_F(PriorityDialogsTest, AddReplaceDeleteOkAndCancel) {
  {
    CPriorityLevelsDlg dlg;
    dlg.DescriptionField()->setText("Normal");
    dlg.ValueField()->setText("7000");
    // Answers are queued before the call that asks. No leaves Normal at 5000, and the Yes below
    // turns it into 7000.
    messages.Answer(IDNO);
    dlg.OnAdd();
    EXPECT_EQ(Rows(dlg.List()), (std::vector<std::string>{"High=10000", "Normal=5000", "Low=0"}));
    EXPECT_EQ(messages.Shown().back().text, "There is already an entry with this name. Do you want to replace it?");
    messages.Answer(IDYES);
    dlg.OnAdd();
    EXPECT_EQ(Rows(dlg.List()), (std::vector<std::string>{"High=10000", "Normal=7000", "Low=0"}));
    dlg.DescriptionField()->setText("Huge");
    // 2147483648 is one more than a signed 32-bit integer holds; the refusal names the limit
    // 2147483647, which is then accepted.
    dlg.ValueField()->setText("2147483648");
    dlg.OnAdd();  // refused by the range check
    EXPECT_EQ(dlg.List()->topLevelItemCount(), 3);
    EXPECT_NE(messages.Shown().back().text.find("2147483647"), std::string::npos);
    dlg.ValueField()->setText("2147483647");
    dlg.OnAdd();
    EXPECT_EQ(Rows(dlg.List()).front(), "Huge=2147483647");
    // The rows now run Huge, High, Normal, Low, so index 3 is the last one.
    dlg.List()->topLevelItem(3)->setSelected(true);  // Low
    dlg.OnDelete();
    dlg.reject();
    // Reject discards the replacement, the new level and the deletion together.
    EXPECT_EQ(PriorityLevels().size(), 3u);  // Cancel: unchanged
    EXPECT_EQ(PriorityLevels()[1].value, 5000);
  }
  CPriorityLevelsDlg dlg;
  dlg.DescriptionField()->setText("Mid");
  dlg.Spin()->setValue(123);
  EXPECT_EQ(dlg.ValueField()->text().toStdString(), "123");
  dlg.OnAdd();
  dlg.accept();
  // The values sort as 0, 123, 5000, 10000, which puts Mid at index 1 and High at index 3.
  ASSERT_EQ(PriorityLevels().size(), 4u);  // OK: ascending
  EXPECT_EQ(PriorityLevels()[0].description, "Low");
  EXPECT_EQ(PriorityLevels()[1].description, "Mid");
  EXPECT_EQ(PriorityLevels()[3].description, "High");
}

TEST_F(PriorityDialogsTest, MissingPriorityBecomesANewLevelSavedAtExit) {
  CFsFileEntry* f = File(root, "A.TXT");
  // 7000 equals none of 10000, 5000 and 0, so building the page has to create a level for it,
  // named after the value.
  f->SetPriority(7000);
  PlaceProperties page({f});
  EXPECT_EQ(page.LevelCombo()->currentText().toStdString(), "Level 7000");
  EXPECT_EQ(page.LevelCombo()->currentData().toLongLong(), 7000);
  // Saving and loading again shows that the level went into the shared list and not just into the
  // page's combo.
  SavePriorityLevels();
  LoadPriorityLevels();
  bool found = false;
  for (const CPriorityLevel& l : PriorityLevels()) found |= l.description == "Level 7000" && l.value == 7000;
  EXPECT_TRUE(found);
}

TEST_F(PriorityDialogsTest, MixedPrioritiesSelectNothingAndOkSetsAllAndRestoresOrder) {
  CFsFileEntry* a = File(root, "A.TXT");
  CFsFileEntry* b = File(root, "B.TXT");
  // The first file keeps its default, which matches Normal, so the two have no level in common and
  // the combo starts at index -1.
  b->SetPriority(10000);
  int restores = 0;
  SetRestorePlacementOrderHandler([&] { ++restores; });
  PlaceProperties page({a, b});
  EXPECT_EQ(page.LevelCombo()->currentIndex(), -1);
  page.OnOK();  // nothing selected: nothing set
  EXPECT_EQ(restores, 0);
  page.LevelCombo()->setCurrentIndex(page.LevelCombo()->findText("Low"));
  page.OnOK();
  EXPECT_EQ(a->GetPriority(), 0);
  EXPECT_EQ(b->GetPriority(), 0);
  EXPECT_EQ(restores, 1);
  // Both files are already at 0, so this OK finds no difference and the count stays at 1.
  page.OnOK();  // unchanged: no re-sort
  EXPECT_EQ(restores, 1);
}

// The arrows beside "Level value:" step from the value typed there, and show no text field of their own.
TEST_F(PriorityDialogsTest, SpinArrowsStepFromTheTypedValue) {
  CPriorityLevelsDlg dlg;
  dlg.show();
  // The window must really be shown: in a hidden dialog the isVisible check below would pass
  // whatever the spin box does.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QSpinBox* spin = dlg.Spin();
  QStyleOptionSpinBox option;
  option.initFrom(spin);
  option.rect = spin->rect();
  option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
  // Asks the style where it draws the arrow and clicks the middle of it, so the step takes the
  // same path as a user's click.
  auto arrow = [&](QStyle::SubControl part) {
    const QRect r = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, part, spin);
    QTest::mouseClick(spin, Qt::LeftButton, {}, r.center());
  };
  ASSERT_NE(spin->findChild<QLineEdit*>(), nullptr);
  EXPECT_FALSE(spin->findChild<QLineEdit*>()->isVisible());  // no cut-off text of its own
  dlg.ValueField()->setFocus();
  dlg.ValueField()->selectAll();
  QTest::keyClicks(dlg.ValueField(), "500");
  arrow(QStyle::SC_SpinBoxUp);
  EXPECT_EQ(dlg.ValueField()->text(), "501");
  dlg.ValueField()->selectAll();
  QTest::keyClicks(dlg.ValueField(), "7");
  arrow(QStyle::SC_SpinBoxDown);
  EXPECT_EQ(dlg.ValueField()->text(), "6");
  dlg.ValueField()->selectAll();
  // 90000 is first held to the maximum of 32767, and one step down from there gives 32766.
  QTest::keyClicks(dlg.ValueField(), "90000");  // above the arrows' range: they start from its top
  arrow(QStyle::SC_SpinBoxDown);
  EXPECT_EQ(dlg.ValueField()->text(), "32766");
  dlg.reject();
}

}  // namespace
