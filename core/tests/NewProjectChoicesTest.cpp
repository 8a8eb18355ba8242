#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "AppSettings.h"
#include "NewProjectChoices.h"
#include "PlugMgr.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "TestEnv.h"

namespace {

// A chain of records that lives as long as the fixture.
struct TypeChain {
  std::deque<ZEB_PLUGINFO> records;
  std::deque<std::string> paths;
  ZEB_PLUGINFO* Add(const char* id, WORD category, WORD mru, DWORD flags = 0, const char* history = nullptr) {
    ZEB_PLUGINFO r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    std::strncpy(r.szTypeId, id, sizeof r.szTypeId - 1);
    std::strncpy(r.szDisplayName, id, sizeof r.szDisplayName - 1);
    r.wCategory = category;
    r.wMruOrder = mru;
    r.dwFlags = flags;
    r.bEnabled = 1;
    if (history) r.pszHistoryFile = paths.emplace_back(history).data();
    records.push_back(r);
    if (records.size() > 1) records[records.size() - 2].pNext = &records.back();
    return &records.back();
  }
  ZEB_PLUGINFO* Head() { return records.empty() ? nullptr : &records.front(); }
};

TEST(NewProjectName, ProposesTheNextNameFromTheStoredOne) {
  const struct {
    const char* stored;
    const char* next;
  } cases[] = {
      {"Data_3", "Data_4"},      {"Data", "Data_1"},   {"Holiday.iso", "Holiday_1.iso"},
      {"My_Disc", "My_2"},       {"a_b_7.x.y", "a_b_2.y"}, {"Big_65535", "Big_65536"},
      {"Trail_", "Trail_2"},
  };
  for (const auto& c : cases) EXPECT_EQ(NextNameFrom(c.stored), c.next) << c.stored;
}

TEST(NewProjectName, StartsFromTheKeyWhenNothingIsStoredAndFollowsWhatOkStored) {
  EXPECT_EQ(NextProjectName("Data"), "Data_1");
  WriteSetting(kProjectNameSection, "Data", "Backup_9");
  EXPECT_EQ(NextProjectName("Data"), "Backup_10");
  // The key is the tab caption of the language in use: German proposals start again from "Daten".
  SetResourceLanguage("de");
  TypeChain chain;
  EXPECT_EQ(NextProjectName(ProjectNameKey(chain.Add("ISO9660", PCAT_DATA, 0))), "Daten_1");
  EXPECT_EQ(ProjectNameKey(chain.Add("ODD", 77, 0)), "ODD");
  SetResourceLanguage("en");
}

TEST(NewProjectFavorites, DefaultsUntilSavedAndAgainAfterAllAreRemoved) {
  LoadFavorites();
  EXPECT_EQ(Favorites(), (std::vector<CString>{"ISO9660", "ISO9660MS", "CDDA", "CDCP", "MP3", "REELO"}));
  RemoveFavorite("CDDA");
  AddFavorite("/home/u/Disc.CPJ");
  AddFavorite("/home/u/Disc.CPJ");
  SaveFavorites();
  EXPECT_TRUE(Favorites().empty());
  LoadFavorites();
  EXPECT_EQ(Favorites(), (std::vector<CString>{"ISO9660", "ISO9660MS", "CDCP", "MP3", "REELO", "/home/u/Disc.CPJ"}));
  EXPECT_TRUE(IsFavorite("/home/u/Disc.CPJ"));
  EXPECT_FALSE(IsFavorite("/home/u/disc.cpj"));  // keys compare exactly
  Favorites().clear();
  SaveFavorites();
  LoadFavorites();
  EXPECT_EQ(Favorites().size(), 6u);
}

TEST(NewProjectHistory, RemovesOnlyTheExactPath) {
  GetAppSettings().m_historySize = 4;
  WriteSetting(kHistorySection, "0", "/p/A.CPJ");
  WriteSetting(kHistorySection, "2", "/p/B.CPJ");
  EXPECT_FALSE(RemoveFromHistory("/p/b.cpj"));
  EXPECT_TRUE(RemoveFromHistory("/p/B.CPJ"));
  CString value;
  ReadSetting(kHistorySection, "2", "", value);
  EXPECT_EQ(value, "");
  ReadSetting(kHistorySection, "0", "?", value);
  EXPECT_EQ(value, "/p/A.CPJ");
}

TEST(NewProjectTabs, TabsAndRowsFollowCategoriesFavoritesAndRecentUse) {
  TypeChain chain;
  chain.Add("CDDA", PCAT_AUDIO, 5);
  chain.Add("MP3", PCAT_AUDIO, 2);
  chain.Add("WAVE", PCAT_AUDIO, 2);  // same order as MP3: list order decides
  chain.Add("CUST", PCAT_OTHER, 1);
  chain.Add("ODD", 9, 0);            // no known category: the Other tab
  chain.Add("GONE", PCAT_VIDEO, 0)->wCategory = PCAT_DELETED;
  chain.Add("OFF", PCAT_COPY, 0)->bEnabled = 0;
  EXPECT_EQ(TabCategories(chain.Head()), (std::vector<WORD>{kFavoritesCategory, PCAT_DATA, PCAT_AUDIO, PCAT_OTHER}));

  auto ids = [](const std::vector<ZEB_PLUGINFO*>& rows) {
    std::vector<std::string> out;
    for (auto* r : rows) out.push_back(r->szTypeId);
    return out;
  };
  EXPECT_EQ(ids(RowsForTab(chain.Head(), PCAT_AUDIO)), (std::vector<std::string>{"MP3", "WAVE", "CDDA"}));
  EXPECT_EQ(ids(RowsForTab(chain.Head(), PCAT_OTHER)), (std::vector<std::string>{"ODD", "CUST"}));
  Favorites() = {"CDDA", "GONE", "OFF"};
  EXPECT_EQ(ids(RowsForTab(chain.Head(), kFavoritesCategory)), (std::vector<std::string>{"CDDA"}));
  Favorites().clear();
}

TEST(NewProjectDescription, ListsTheTrackLinesOfAHistoryProject) {
  const std::string path = testsupport::MakeTempDir("np") + "/Old.CPJ";
  testsupport::WriteFile(path, "[Tessaro Project]\r\nTrack1=Data one\r\nTrack2=Audio two\r\nTrack4=never\r\n");
  TypeChain chain;
  ZEB_PLUGINFO* r = chain.Add("ISO9660", PCAT_DATA, 0, PIF_HISTORY | PIF_HISTORY_PROJECT, path.c_str());
  EXPECT_EQ(RowDescription(r), "ISO9660\n" + path + "\nTrack  1: Data one\nTrack  2: Audio two");
  ZEB_PLUGINFO* plain = chain.Add("CDDA", PCAT_AUDIO, 0);
  plain->pszDescription = const_cast<char*>("Audio disc");
  EXPECT_EQ(RowDescription(plain), "CDDA\n\nAudio disc");
}

}  // namespace
