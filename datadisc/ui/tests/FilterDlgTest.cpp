/*
 * Drives the filter rule dialog directly through its widgets and slots and checks both the row
 * texts and the rules the folder ends up with. Each test hangs a rule on a fresh root folder,
 * opens the dialog on that folder, edits the rows and closes with accept or reject. Edits stay in
 * the dialog until accept, so the folder's list is read only afterwards, as a chain linked through
 * m_next.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "FilterDlg.h"
#include "FsEntry.h"
#include "ResStrings.h"
#include "lumvol.h"

namespace {

class FilterDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare whole row and combo texts, so the language has to be fixed first.
    SetResourceLanguage("en");
    AppSettingKeys();  // the key table before the settings object, so it outlives it at exit
    ASSERT_EQ(IsoFmtInit(2048, 1), 0);
    root = new CFsDirEntry(nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    delete root;
    IsoFmtReset();
  }
  CFsDirEntry* root = nullptr;
};

TEST_F(FilterDlgTest, AddEditDeleteAndOk) {
  // Both flags FALSE give a row reading "No files" and "G:", a rule that covers subfolders too, as
  // the ticked box shows once the rule is taken out again.
  root->SetFilterRules(new CFilterRule(FILTER_NAME, FALSE, FALSE, FILTER_MATCHES, "*.TMP"));
  FilterDlg dlg(root);
  ASSERT_EQ(dlg.RuleList()->count(), 1);
  EXPECT_EQ(dlg.RuleList()->item(0)->text().toStdString(), "G: No files with a name that matches \"*.TMP\"");
  EXPECT_EQ(dlg.TakeList()->currentText().toStdString(), "Don't take files");
  EXPECT_EQ(dlg.OperatorList()->count(), 4);

  // A SIZE rule, included, for subfolders too.
  dlg.TakeList()->setCurrentIndex(1);
  dlg.KindList()->setCurrentIndex(FILTER_SIZE);
  EXPECT_EQ(dlg.OperatorList()->itemText(2).toStdString(), "larger than");
  dlg.ValueField()->setText("");
  dlg.OnAdd();  // an empty size adds nothing
  EXPECT_EQ(dlg.RuleList()->count(), 1);
  dlg.OperatorList()->setCurrentIndex(FILTER_GREATER);
  // Above 4294967296 on purpose: a size cut to 32 bits would come back as 705032704 and fail the
  // m_size check at the end.
  dlg.ValueField()->setText("5000000000");
  dlg.SubfoldersBox()->setChecked(true);
  dlg.OnAdd();
  ASSERT_EQ(dlg.RuleList()->count(), 2);
  EXPECT_EQ(dlg.RuleList()->item(1)->text().toStdString(), "G: All files with a size larger 5000000000 Bytes");

  // The attribute kind hides the value; a date kind shows today's date.
  dlg.KindList()->setCurrentIndex(FILTER_ATTRIBUTE);
  EXPECT_TRUE(dlg.ValueField()->isHidden());
  EXPECT_EQ(dlg.OperatorList()->itemText(2).toStdString(), "Hidden");
  dlg.KindList()->setCurrentIndex(FILTER_DATE);
  EXPECT_FALSE(dlg.ValueField()->text().isEmpty());
  dlg.ValueField()->setText("not a date");
  dlg.OnAdd();
  EXPECT_EQ(dlg.RuleList()->count(), 2);

  // Double-clicking takes the rule out into the fields.
  dlg.OnRowActivated(dlg.RuleList()->item(0));
  EXPECT_EQ(dlg.RuleList()->count(), 1);
  EXPECT_EQ(dlg.KindList()->currentIndex(), FILTER_NAME);
  EXPECT_EQ(dlg.ValueField()->text().toStdString(), "*.TMP");
  EXPECT_TRUE(dlg.SubfoldersBox()->isChecked());
  dlg.SubfoldersBox()->setChecked(false);
  dlg.OnAdd();  // back in, now local

  dlg.accept();
  EXPECT_EQ(dlg.result(), IDOK);
  // Rows in reverse order in the folder's list.
  const CFilterRule* r = root->GetFilterRules();
  ASSERT_NE(r, nullptr);
  // The rule added back went below the SIZE row, so the reversed chain starts with NAME and ends
  // with SIZE.
  EXPECT_EQ(r->m_kind, FILTER_NAME);
  EXPECT_TRUE(r->m_local);
  ASSERT_NE(r->m_next, nullptr);
  EXPECT_EQ(r->m_next->m_kind, FILTER_SIZE);
  EXPECT_EQ(r->m_next->m_size, 5000000000ULL);
  EXPECT_EQ(r->m_next->m_next, nullptr);
}

TEST_F(FilterDlgTest, CancelKeepsTheFolderRules) {
  root->SetFilterRules(new CFilterRule(FILTER_NAME, TRUE, TRUE, FILTER_CONTAINS, "A"));
  FilterDlg dlg(root);
  // Empties only the dialog's rows; after reject the folder still holds its "A" rule.
  dlg.OnDeleteAll();
  EXPECT_EQ(dlg.RuleList()->count(), 0);
  dlg.reject();
  EXPECT_EQ(dlg.result(), IDCANCEL);
  ASSERT_NE(root->GetFilterRules(), nullptr);
  EXPECT_EQ(root->GetFilterRules()->m_pattern, "A");
}

}  // namespace
