/*
 * Drives the New Project dialog through its modal run and then checks what it returned and what it
 * left in the settings. Each test builds a chain of type records, hands its head to the dialog and
 * sets up a handler that selects tabs and rows, clicks buttons and closes the dialog. The handler
 * has to be in place before the dialog runs, because the run blocks until the dialog closes.
 * Checks after it tell apart what is stored at once, such as a deleted history entry, from what is
 * stored only on OK, such as names and favourites.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <cstring>
#include <deque>

#include "AppSettings.h"
#include "CNewProjectDlg.h"
#include "CommandRouter.h"
#include "DocumentHostQt.h"
#include "MainFrame.h"
#include "DialogDriver.h"
#include "NewProjectChoices.h"
#include "PlugMgr.h"
#include "ScopedEnv.h"
#include "SettingsStore.h"
#include "TestEnv.h"
#include "TypeRecordChain.h"

namespace {

// Each test reads and writes settings of its own (favourites, history, proposed names) and leaves the
// settings object as it found it.
class NewProjectDialog : public ::testing::Test {
 protected:
  // Both configuration directories point to new temporary folders, so a test finds no stored
  // settings except those it writes itself.
  void SetUp() override {
    settings_.Set("XDG_CONFIG_HOME", testsupport::MakeTempDir("config"));
    settings_.Set("XDG_CONFIG_DIRS", testsupport::MakeTempDir("machine"));
  }
  void TearDown() override { GetAppSettings().m_historySize = historySize_; }

 private:
  testsupport::ScopedEnv settings_;
  // Read when the fixture is built, before a test body can change the size; TearDown puts it back.
  const int historySize_ = GetAppSettings().m_historySize;
};

// Gives the first row with this type id, or -1. A history row carries the id of its project's
// type, so several rows can share "ISO9660"; the tests find history rows by their file instead.
int Row(CNewProjectDlg* d, const char* id) {
  for (size_t i = 0; i < d->Rows().size(); ++i)
    if (std::string(d->Rows()[i]->szTypeId) == id) return int(i);
  return -1;
}

TEST_F(NewProjectDialog, NamesFavoritesAndHistoryAsTheUserWorks) {
  ScopedLanguage english("en");
  // The shared setting is given a known size, since the test depends on a history entry.
  GetAppSettings().m_historySize = 4;
  const std::string dir = testsupport::MakeTempDir("np");
  const std::string old = dir + "/Old.CPJ";
  testsupport::WriteFile(old, "[Tessaro Project]\r\nTrack1=Photos\r\n");
  WriteSetting(kHistorySection, "1", old.c_str());
  // The stored name is the last one used: Data_3 makes the dialog propose Data_4.
  WriteSetting(kProjectNameSection, "Data", "Data_3");
  // Four of the five records are in the data category, which gives the four rows expected there:
  // two plain types, the project in the history and one whose file was never written. CDCP is
  // alone under copies.
  TypeRecordChain chain;
  chain.Add("ISO9660", PCAT_DATA);
  chain.Add("ISOUDF", PCAT_DATA);
  chain.Add("CDCP", PCAT_COPY, PIF_NO_PROJECT_NAME);
  chain.Add("ISO9660", PCAT_DATA, PIF_HISTORY | PIF_HISTORY_PROJECT, old);
  chain.Add("GONE", PCAT_DATA, PIF_HISTORY, dir + "/Gone.CPJ");

  CNewProjectDlg dialog;
  dialog.m_pList = chain.Head();
  WhenShown<CNewProjectDlg>([&](CNewProjectDlg* d) {
    EXPECT_EQ(d->CurrentCategory(), kFavoritesCategory);
    d->SelectTab(PCAT_DATA);
    ASSERT_EQ(d->Rows().size(), 4u);
    d->SelectRow(Row(d, "ISO9660"));
    EXPECT_EQ(d->NameField()->text(), "Data_4");
    d->SelectRow(Row(d, "ISOUDF"));
    EXPECT_EQ(d->NameField()->text(), "Data_4") << "the same category proposes the same name";
    d->NameField()->setText("Mine");
    // Moves to a row that is surely another one: row 1 if ISOUDF is at 0, otherwise row 0.
    d->SelectRow(Row(d, "ISOUDF") == 0 ? 1 : 0);
    EXPECT_EQ(d->NameField()->text(), "Mine") << "a typed name survives moving between types";
    // The history project: its file name, disabled, its tracks in the description; deleting it empties
    // its History entry at once.
    int history = -1;
    // Searches by file name because the plain ISO9660 type has the same id as this history row.
    for (size_t i = 0; i < d->Rows().size(); ++i)
      if (d->Rows()[i]->pszHistoryFile && std::string(d->Rows()[i]->pszHistoryFile) == old) history = int(i);
    ASSERT_GE(history, 0);
    d->SelectRow(history);
    EXPECT_EQ(d->NameField()->text(), "Old.CPJ");
    EXPECT_FALSE(d->NameField()->isEnabled());
    EXPECT_TRUE(d->Description()->toPlainText().contains("Track  1: Photos"));
    EXPECT_TRUE(d->DeleteButton()->isEnabled());
    d->DeleteButton()->click();
    EXPECT_EQ(d->Rows().size(), 3u);
    // Favourites: the copy type joins them (kept until OK).
    d->SelectTab(PCAT_COPY);
    d->SelectRow(Row(d, "CDCP"));
    EXPECT_EQ(d->NameField()->text(), "") << "no name is proposed for a copy";
    // CDCP is the only copy type, so it is row 0 here.
    d->SelectRow(0);
    d->AddFavoriteButton()->click();
    d->SelectTab(kFavoritesCategory);
    EXPECT_GE(Row(d, "CDCP"), 0);
    d->reject();
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  CString value;
  ReadSetting(kHistorySection, "1", "", value);
  EXPECT_EQ(value, "") << "the deletion stays after Cancel";
  CString favorite;
  ReadSetting(kFavoritesSection, "0", "", favorite);
  EXPECT_EQ(favorite, "") << "favourites are written on OK only";
  // Record 4 is GONE, the fifth one added.
  EXPECT_EQ(chain.records[4].wCategory, PCAT_DATA) << "a missing history file keeps its row";
}

TEST_F(NewProjectDialog, OkStoresTheNameAndFavoritesOpenStoresNothing) {
  ScopedLanguage english("en");
  TypeRecordChain chain;
  chain.Add("ISO9660", PCAT_DATA);
  chain.Add("CDDA", PCAT_AUDIO);
  {
    CNewProjectDlg dialog;
    dialog.m_pList = chain.Head();
    // Leaves by Open before anything is chosen; the name setting must still be empty afterwards.
    WhenShown<CNewProjectDlg>([](CNewProjectDlg* d) { d->OnOpen(); });
    EXPECT_EQ(dialog.DoModal(), kNewProjectOpen);
  }
  CString stored;
  ReadSetting(kProjectNameSection, "Audio", "", stored);
  EXPECT_EQ(stored, "");
  CNewProjectDlg dialog;
  dialog.m_pList = chain.Head();
  WhenShown<CNewProjectDlg>([](CNewProjectDlg* d) {
    d->SelectTab(PCAT_AUDIO);
    d->SelectRow(0);
    d->SetViewMode(CNewProjectDlg::kDetails);
    d->accept();
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_STREQ(dialog.m_pSelected->szTypeId, "CDDA");
  // No audio name is stored yet, so the numbering starts at 1.
  EXPECT_EQ(dialog.m_strProjectName, "Audio_1");
  ReadSetting(kProjectNameSection, "Audio", "", stored);
  EXPECT_EQ(stored, "Audio_1");
  // The view mode is kept outside the dialog object and so can be asked for after the run. The
  // next dialog may open in it.
  EXPECT_EQ(CNewProjectDlg::LastViewMode(), CNewProjectDlg::kDetails);
  // The test adds no favourite, so the ISO9660 written here comes from the list the dialog started
  // with, not from the CDDA type that was chosen.
  CString first;
  ReadSetting(kFavoritesSection, "0", "", first);
  EXPECT_EQ(first, "ISO9660") << "OK writes the favourites";
  CString mru;
  ReadSetting(kProjectMruSection, "0000", "", mru);
  EXPECT_EQ(mru, "CDDA");
}

// File New over the shown main window: the box stays above that window only, never above other programs.
TEST_F(NewProjectDialog, AboveTheMainWindowOnly) {
  ScopedLanguage english("en");
  TypeRecordChain chain;
  chain.Add("ISO9660", PCAT_DATA);
  // The router is shared between tests. It is cleared before the frame is made and again at the
  // end, so neither this test nor the next meets commands left by another.
  GetCommandRouter().Clear();
  CMainFrame frame;
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  Qt::WindowFlags flags;
  QWidget* parent = nullptr;
  // Flags and parent are copied while the dialog is open, since the host makes the dialog itself
  // and the test has no other hold on it.
  WhenShown<CNewProjectDlg>([&](CNewProjectDlg* d) {
    flags = d->windowFlags();
    parent = d->parentWidget();
    d->reject();
  });
  // The host is not told about the frame, so the parent checked below is one it found by itself.
  CDocumentHostQt host;
  BOOL showAtStartup = TRUE;
  ZEB_PLUGINFO* selected = nullptr;
  CString name;
  EXPECT_NE(host.RunNewProjectDialog(chain.Head(), showAtStartup, selected, name), IDOK);
  EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(parent, &frame);
  GetCommandRouter().Clear();
}

// A row clicked in one view is the row of the other: after a switch between large icons and details, OK
// and Delete act on the row the view shows.
TEST_F(NewProjectDialog, BothViewsShowAndActOnOneSelectedRow) {
  ScopedLanguage english("en");
  const std::string dir = testsupport::MakeTempDir("np");
  const std::string first = dir + "/First.CPJ", second = dir + "/Second.CPJ";
  testsupport::WriteFile(first, "[Tessaro Project]\r\n");
  testsupport::WriteFile(second, "[Tessaro Project]\r\n");
  // Two projects in neighbouring entries let the end of the test show that only the deleted one is
  // emptied.
  WriteSetting(kHistorySection, "0", first.c_str());
  WriteSetting(kHistorySection, "1", second.c_str());
  TypeRecordChain chain;
  chain.Add("ISO9660", PCAT_DATA);
  chain.Add("ISOUDF", PCAT_DATA);
  chain.Add("BOOT", PCAT_DATA);
  chain.Add("ISO9660", PCAT_DATA, PIF_HISTORY | PIF_HISTORY_PROJECT, first);
  chain.Add("ISO9660", PCAT_DATA, PIF_HISTORY | PIF_HISTORY_PROJECT, second);
  CNewProjectDlg dialog;
  dialog.m_pList = chain.Head();
  QString deletedShown;
  WhenShown<CNewProjectDlg>([&](CNewProjectDlg* d) {
    auto* icons = d->findChild<QListWidget*>("NewProjectIcons");
    auto* details = d->findChild<QTreeWidget*>("NewProjectDetails");
    ASSERT_TRUE(icons && details);
    // Sets the starting view explicitly, because the last view mode used can carry over from an
    // earlier dialog.
    d->findChild<QPushButton*>("LargeIcons")->click();
    d->SelectTab(PCAT_DATA);
    ASSERT_EQ(d->Rows().size(), 5u);
    // A row is brought into view and clicked where it shows (long names may leave it partly out of view).
    auto clickIcon = [&](int row) {
      icons->scrollToItem(icons->item(row));
      // Cutting the item's rectangle down to the viewport keeps the click on a visible part; the
      // centre of a long name could lie outside it.
      const QRect shown = icons->visualItemRect(icons->item(row)).intersected(icons->viewport()->rect());
      ASSERT_FALSE(shown.isEmpty());
      QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, shown.center());
    };
    auto clickDetail = [&](int row) {
      details->scrollToItem(details->topLevelItem(row));
      const QRect shown =
          details->visualItemRect(details->topLevelItem(row)).intersected(details->viewport()->rect());
      ASSERT_FALSE(shown.isEmpty());
      QTest::mouseClick(details->viewport(), Qt::LeftButton, {}, shown.center());
    };
    auto shownDetail = [&] {
      // Gives -1 unless exactly one row is selected, so a second row left selected by a view
      // switch fails the comparison too.
      const QList<QTreeWidgetItem*> s = details->selectedItems();
      return s.size() == 1 ? details->indexOfTopLevelItem(s.front()) : -1;
    };
    auto shownIcon = [&] {
      const QList<QListWidgetItem*> s = icons->selectedItems();
      return s.size() == 1 ? icons->row(s.front()) : -1;
    };
    // Delete: a history row chosen in details, deleted in large icons.
    int history = -1;
    // Both history rows are of type ISO9660, so only the file tells them apart.
    for (size_t i = 0; i < d->Rows().size(); ++i)
      if (d->Rows()[i]->pszHistoryFile && std::string(d->Rows()[i]->pszHistoryFile) == second) history = int(i);
    ASSERT_GE(history, 0);
    d->findChild<QPushButton*>("Details")->click();
    clickDetail(history);
    d->findChild<QPushButton*>("LargeIcons")->click();
    EXPECT_EQ(shownIcon(), history);
    // Read before Delete is pressed, since the row's item goes away with it.
    deletedShown = icons->item(history)->text();
    d->DeleteButton()->click();
    // OK: a type chosen in large icons, confirmed in details.
    const int boot = Row(d, "BOOT"), udf = Row(d, "ISOUDF");
    clickIcon(boot);
    d->findChild<QPushButton*>("Details")->click();
    EXPECT_EQ(shownDetail(), boot);
    // Now the other direction: the row is changed in details and must be the one selected in large
    // icons, as well as the one OK takes.
    clickDetail(udf);
    d->findChild<QPushButton*>("LargeIcons")->click();
    EXPECT_EQ(shownIcon(), udf);
    EXPECT_EQ(d->SelectedRow(), udf);
    d->accept();
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  ASSERT_NE(dialog.m_pSelected, nullptr);
  EXPECT_STREQ(dialog.m_pSelected->szTypeId, "ISOUDF");
  EXPECT_EQ(deletedShown, "Second.CPJ");
  CString kept, gone;
  // Entry 1 is emptied in its place and entry 0 keeps its path, so Delete acted on the row chosen
  // in the other view.
  ReadSetting(kHistorySection, "0", "", kept);
  ReadSetting(kHistorySection, "1", "", gone);
  EXPECT_EQ(kept, first);
  EXPECT_EQ(gone, "");
}

}  // namespace
