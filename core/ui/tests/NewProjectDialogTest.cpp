#include <gtest/gtest.h>

#include <QLineEdit>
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
#include "SettingsStore.h"
#include "TestEnv.h"
#include "TypeRecordChain.h"

namespace {

int Row(CNewProjectDlg* d, const char* id) {
  for (size_t i = 0; i < d->Rows().size(); ++i)
    if (std::string(d->Rows()[i]->szTypeId) == id) return int(i);
  return -1;
}

TEST(NewProjectDialog, NamesFavoritesAndHistoryAsTheUserWorks) {
  ScopedLanguage english("en");
  GetAppSettings().m_historySize = 4;
  const std::string dir = testsupport::MakeTempDir("np");
  const std::string old = dir + "/Old.CPJ";
  testsupport::WriteFile(old, "[Tessaro Project]\r\nTrack1=Photos\r\n");
  WriteSetting(kHistorySection, "1", old.c_str());
  WriteSetting(kProjectNameSection, "Data", "Data_3");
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
    d->SelectRow(Row(d, "ISOUDF") == 0 ? 1 : 0);
    EXPECT_EQ(d->NameField()->text(), "Mine") << "a typed name survives moving between types";
    // The history project: its file name, disabled, its tracks in the description; deleting it empties
    // its History entry at once.
    int history = -1;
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
  EXPECT_EQ(chain.records[4].wCategory, PCAT_DATA) << "a missing history file keeps its row";
}

TEST(NewProjectDialog, OkStoresTheNameAndFavoritesOpenStoresNothing) {
  ScopedLanguage english("en");
  TypeRecordChain chain;
  chain.Add("ISO9660", PCAT_DATA);
  chain.Add("CDDA", PCAT_AUDIO);
  {
    CNewProjectDlg dialog;
    dialog.m_pList = chain.Head();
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
  EXPECT_EQ(dialog.m_strProjectName, "Audio_1");
  ReadSetting(kProjectNameSection, "Audio", "", stored);
  EXPECT_EQ(stored, "Audio_1");
  EXPECT_EQ(CNewProjectDlg::LastViewMode(), CNewProjectDlg::kDetails);
  CString first;
  ReadSetting(kFavoritesSection, "0", "", first);
  EXPECT_EQ(first, "ISO9660") << "OK writes the favourites";
  CString mru;
  ReadSetting(kProjectMruSection, "0000", "", mru);
  EXPECT_EQ(mru, "CDDA");
}

// File New over the shown main window: the box stays above that window only, never above other programs.
TEST(NewProjectDialog, AboveTheMainWindowOnly) {
  ScopedLanguage english("en");
  TypeRecordChain chain;
  chain.Add("ISO9660", PCAT_DATA);
  GetCommandRouter().Clear();
  CMainFrame frame;
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  Qt::WindowFlags flags;
  QWidget* parent = nullptr;
  WhenShown<CNewProjectDlg>([&](CNewProjectDlg* d) {
    flags = d->windowFlags();
    parent = d->parentWidget();
    d->reject();
  });
  CDocumentHostQt host;
  BOOL showAtStartup = TRUE;
  ZEB_PLUGINFO* selected = nullptr;
  CString name;
  EXPECT_NE(host.RunNewProjectDialog(chain.Head(), showAtStartup, selected, name), IDOK);
  EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(parent, &frame);
  GetCommandRouter().Clear();
}

}  // namespace
