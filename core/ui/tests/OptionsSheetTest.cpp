// The options sheet: start page, the extraction speed and jitter rule, the experience level, the
// folders check and what OK stores.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "AppSettings.h"
#include "COptionsSheet.h"
#include "DialogDriver.h"
#include "MessageService.h"
#include "SettingsStore.h"
#include "TestEnv.h"

namespace {

// Drives the options sheet without a user: the tests seed the shared settings object or the
// settings store, open the sheet or one page, change controls through accessors and check what
// StoreBack leaves behind. Before each test the fixture points both folders at a temporary
// directory and sets the experience to 10, because the settings object is global and keeps what an
// earlier test wrote. Questions the sheet asks are answered by the scripted messages member.
struct OptionsSheetTest : ::testing::Test {
  void SetUp() override {
    SetResourceLanguage("en");
    dir = testsupport::MakeTempDir("opt");
    CAppSettings& s = GetAppSettings();
    s.m_tempFolder = dir;
    s.m_imageBase = dir;
    s.m_experience = 10;
  }
  ScopedScriptedMessages messages;
  std::string dir;
};

TEST_F(OptionsSheetTest, OpensOnTheRequestedPage) {
  for (int start : {kOptionsPageDae, kOptionsPageRecorder}) {
    COptionsSheet sheet(start);
    sheet.show();
    EXPECT_EQ(sheet.GetActiveIndex(), start);
    EXPECT_EQ(sheet.GetPageCount(), 4);
    sheet.reject();
  }
}

TEST_F(OptionsSheetTest, JitterIsClearedForMaximumDefaultAndFastSpeeds) {
  const struct {
    int speed;
    bool keeps;
  } cases[] = {{0, false}, {-1, false}, {1, true}, {4, true}, {6, true}, {8, false}, {32, false}};
  CDaePage page(DaeSpeedIndex(4), false, true);
  // The box is ticked anew for each speed; otherwise the tick cleared for speed 0 would carry over
  // and make speed 1 look as if it lost it.
  for (const auto& c : cases) {
    page.JitterBox()->setChecked(true);
    page.SpeedCombo()->setCurrentIndex(DaeSpeedIndex(c.speed));
    // Called by hand, since Qt emits a combo box's activated signal only for a user's choice, not
    // for setCurrentIndex.
    page.OnSpeedChosen();
    EXPECT_EQ(page.Jitter(), c.keeps) << c.speed;
  }
  CDaePage stored(DaeSpeedIndex(16), false, true);
  EXPECT_TRUE(stored.Jitter()) << "a stored combination is shown as stored";
}

TEST_F(OptionsSheetTest, StoredValuesAreReadAgainAndStoredBack) {
  CAppSettings& s = GetAppSettings();
  s.m_experience = 7;
  s.m_cddaDownload = TRUE;
  WriteSettingInt("CDDAReader", "Speed", -1);  // changed in the store since start-up
  // The settings object now says 8 and the store -1. The combo must show the default entry, so the
  // store's value wins when the sheet is built.
  s.m_cddaSpeed = 8;
  {
    COptionsSheet sheet(kOptionsPageDae);
    EXPECT_EQ(sheet.DaePage()->SpeedCombo()->currentText(), "default (recommended)");
    // Experience 7 ticks the second radio button, and StoreBack writes that choice as 5, so the
    // stored number changes though nobody touched the button.
    EXPECT_TRUE(sheet.PreferencesPage()->Radio(1)->isChecked());
    s.m_retries = 7;  // any other setting is saved with the sheet
    sheet.StoreBack();
  }
  EXPECT_EQ(s.m_experience, 5);
  EXPECT_EQ(s.m_cddaSpeed, -1);
  EXPECT_EQ(ReadSettingInt("Appearance", "Experience", 0), 5);
  EXPECT_EQ(ReadSettingInt("General", "Retries", 0), 7);
}

TEST_F(OptionsSheetTest, ASpeedMissingFromTheTableIsKept) {
  CAppSettings& s = GetAppSettings();
  WriteSettingInt("CDDAReader", "Speed", 3);
  COptionsSheet sheet(kOptionsPageDae);
  // Index -1 means that no entry is selected. StoreBack must then leave the speed at 3 instead of
  // storing a value from the table.
  EXPECT_EQ(sheet.DaePage()->SpeedIndex(), -1);
  sheet.StoreBack();
  EXPECT_EQ(s.m_cddaSpeed, 3);
}

TEST_F(OptionsSheetTest, AFolderThatCannotBeWrittenKeepsThePage) {
  const std::string locked = dir + "/locked";
  ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
  if (::access(locked.c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that write everywhere";
  COptionsSheet sheet(kOptionsPageFolders);
  CFolderPage* page = sheet.FolderPage();
  page->ImageEdit()->setText(QString::fromStdString(locked));
  EXPECT_FALSE(page->OnKillActive());
  page->ImageEdit()->setText(QString::fromStdString(dir + "/images"));
  // Queued before OnKillActive, because the question is asked and answered inside that call.
  messages.Answer(IDYES);  // make the missing folder
  EXPECT_TRUE(page->OnKillActive());
  sheet.StoreBack();
  EXPECT_EQ(GetAppSettings().m_imageBase, dir + "/images");
}

// The default temporary folder is kept as the empty field it is stored as (its name shown greyed): OK asks
// nothing and stores nothing in its place.
TEST_F(OptionsSheetTest, TheDefaultTemporaryFolderStaysTheDefault) {
  GetAppSettings().m_tempFolder.clear();
  COptionsSheet sheet(kOptionsPageFolders);
  CFolderPage* page = sheet.FolderPage();
  EXPECT_TRUE(page->TempEdit()->text().isEmpty());
  EXPECT_FALSE(page->TempEdit()->placeholderText().isEmpty());
  EXPECT_TRUE(page->OnKillActive());
  // The streamed front() is evaluated only when the expectation fails, so it is not reached with
  // an empty list.
  EXPECT_TRUE(messages.Shown().empty()) << messages.Shown().front().text;
  sheet.StoreBack();
  EXPECT_EQ(GetAppSettings().m_tempFolder, "");
}

}  // namespace
