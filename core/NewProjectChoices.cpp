/*
 * Works out the tabs, rows, descriptions and name proposals of the New Project dialog from the
 * linked list of plug-in records and the settings. The favourites are one shared list in memory:
 * LoadFavorites fills it, the add, remove and lookup functions work on it alone, and SaveFavorites
 * writes it out and empties it, so changes belong between a load and a save. RowsForTab filters
 * through ShownOnTab, which compares favourites by RecordKey. ProjectNameKey supplies the key
 * under which NextProjectName looks up the last name.
 */
#include "NewProjectChoices.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "AppSettings.h"
#include "PlugMgr.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "TessaroDoc.h"

namespace {

constexpr UINT kIdsTrack = 564;
constexpr const char* kDefaultFavorites[] = {"ISO9660", "ISO9660MS", "CDDA", "CDCP", "MP3", "REELO"};

struct CategoryTab {
  WORD category;
  UINT caption;
};
// Tab order after Favorites.
constexpr CategoryTab kCategoryTabs[] = {
    {PCAT_DATA, IDS_TAB_DATA}, {PCAT_AUDIO, IDS_TAB_AUDIO}, {PCAT_VIDEO, IDS_TAB_VIDEO},
    {PCAT_COPY, IDS_TAB_COPY}, {PCAT_OTHER, IDS_TAB_OTHER},
};

// Gates both the tabs and the rows, so a disabled or deleted record neither brings up a tab nor
// appears on one.
bool Listed(const ZEB_PLUGINFO* r) { return r->bEnabled && r->wCategory != PCAT_DELETED; }

}  // namespace

std::vector<CString>& Favorites() {
  static std::vector<CString> list;
  return list;
}

void LoadFavorites() {
  std::vector<CString>& list = Favorites();
  list.clear();
  CString first;
  // The marker doubles as the default value, so a missing entry and a stored marker take the same
  // branch.
  ReadSetting(kFavoritesSection, "0", kFavoritesInit, first);
  if (first == kFavoritesInit) {
    list.assign(std::begin(kDefaultFavorites), std::end(kDefaultFavorites));
    return;
  }
  for (int n = 0;; ++n) {
    CString value;
    ReadSetting(kFavoritesSection, std::to_string(n).c_str(), "", value);
    // The first empty value ends the list, so the numbering must have no gaps.
    if (value.empty()) break;
    list.push_back(value);
  }
}

void SaveFavorites() {
  // Without this, a shorter list would leave its old higher numbers behind, and the next load
  // would read them as favourites.
  RegDeleteTree(HKEY_CURRENT_USER, (CString(kSettingsRoot) + kFavoritesSection).c_str());
  std::vector<CString>& list = Favorites();
  for (size_t n = 0; n < list.size(); ++n) WriteSetting(kFavoritesSection, std::to_string(n).c_str(), list[n].c_str());
  list.clear();
}

bool IsFavorite(const CString& key) {
  const std::vector<CString>& list = Favorites();
  return std::find(list.begin(), list.end(), key) != list.end();
}

void AddFavorite(const CString& key) {
  if (!IsFavorite(key)) Favorites().push_back(key);
}

void RemoveFavorite(const CString& key) {
  std::vector<CString>& list = Favorites();
  list.erase(std::remove(list.begin(), list.end(), key), list.end());
}

CString RecordKey(const ZEB_PLUGINFO* record) {
  // The path keeps history entries of the same type apart.
  if ((record->dwFlags & PIF_HISTORY) && record->pszHistoryFile) return record->pszHistoryFile;
  return record->szTypeId;
}

bool RemoveFromHistory(const CString& path) {
  const int ringSize = GetAppSettings().m_historySize;
  for (int i = 0; i < ringSize; ++i) {
    const CString key = std::to_string(i);
    CString value;
    ReadSetting(kHistorySection, key.c_str(), "", value);
    if (value == path) {
      // The slot is blanked in place, so the other entries keep their numbers.
      WriteSetting(kHistorySection, key.c_str(), "");
      return true;
    }
  }
  return false;
}

CString CategoryCaption(WORD category) {
  if (category == kFavoritesCategory) return LoadResString(IDS_TAB_FAVORITES);
  for (const CategoryTab& tab : kCategoryTabs)
    if (tab.category == category) return LoadResString(tab.caption);
  return {};
}

std::vector<WORD> TabCategories(const ZEB_PLUGINFO* list) {
  std::vector<WORD> tabs{kFavoritesCategory};
  for (const CategoryTab& tab : kCategoryTabs) {
    bool wanted = false;
    for (const ZEB_PLUGINFO* r = list; r && !wanted; r = r->pNext) {
      if (!Listed(r)) continue;
      // Any listed record is enough for the Data tab, whatever its own category.
      wanted = r->wCategory == tab.category || tab.category == PCAT_DATA;
    }
    if (wanted) tabs.push_back(tab.category);
  }
  return tabs;
}

bool ShownOnTab(const ZEB_PLUGINFO* record, WORD category) {
  if (!Listed(record)) return false;
  // Favorites cuts across the categories: a record can be listed here and on its own tab as well.
  if (category == kFavoritesCategory) return IsFavorite(RecordKey(record));
  // Other is the catch-all for categories outside the range from PCAT_DATA to PCAT_COPY.
  if (category == PCAT_OTHER) return record->wCategory < PCAT_DATA || record->wCategory > PCAT_COPY;
  return record->wCategory == category;
}

std::vector<ZEB_PLUGINFO*> RowsForTab(ZEB_PLUGINFO* list, WORD category) {
  std::vector<ZEB_PLUGINFO*> rows;
  for (ZEB_PLUGINFO* r = list; r; r = r->pNext)
    if (ShownOnTab(r, category)) rows.push_back(r);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ZEB_PLUGINFO* a, const ZEB_PLUGINFO* b) { return a->wMruOrder < b->wMruOrder; });
  return rows;
}

CString RowDescription(const ZEB_PLUGINFO* record) {
  CString text = CString(record->szDisplayName) + "\n";
  if ((record->dwFlags & PIF_HISTORY) && record->pszHistoryFile) {
    const CString path = record->pszHistoryFile;
    text += path;
    if (record->dwFlags & PIF_HISTORY_PROJECT) {
      const CString track = LoadResString(kIdsTrack);
      for (unsigned n = 1;; ++n) {
        CString value;
        const std::string key = "Track" + std::to_string(n);
        // Reads from the project file itself, not the program's settings. Tracks count from 1 and
        // the first missing one ends the list.
        ReadSetting(kProjectSection, key.c_str(), "", value, path.c_str());
        if (value.empty()) break;
        char number[16];
        // The longest number has ten digits, which makes 13 characters and the terminator.
        std::snprintf(number, sizeof number, " %2u: ", n);
        text += "\n" + track + number + value;
      }
    }
  } else if (record->pszDescription && *record->pszDescription) {
    // The name already ends in a line break, so this one leaves a blank line before the
    // description.
    text += CString("\n") + record->pszDescription;
  }
  return text;
}

CString ProjectNameKey(const ZEB_PLUGINFO* record) {
  // The caption is in the current language, so the numbering is kept separately for each language.
  CString caption = CategoryCaption(record->wCategory);
  return caption.empty() ? CString(record->szTypeId) : caption;
}

CString NextNameFrom(const CString& stored) {
  CString rest = stored;
  CString extension;
  if (size_t dot = rest.rfind('.'); dot != CString::npos) {
    extension = rest.substr(dot);
    rest.resize(dot);
  }
  // Counted in 32 bits, so "_65535" goes on to "_65536" rather than back to "_0".
  unsigned long counter = 1;
  // "Data_9.iso" has ".iso" set aside, reads 9 and becomes "Data_10.iso". In "My_Disc" the part
  // after the bar is no number, so the counter stays 1, is raised to 2 and replaces that part.
  if (size_t bar = rest.rfind('_'); bar != CString::npos) {
    const CString digits = rest.substr(bar + 1);
    // Nine digits at most keep stoul from throwing and the raised counter within 32 bits. Leading
    // zeros are lost: "Data_007" goes on to "Data_8".
    if (!digits.empty() && digits.size() <= 9 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      counter = std::stoul(digits);
    ++counter;
    rest.resize(bar);
  }
  return rest + "_" + std::to_string(counter) + extension;
}

CString NextProjectName(const CString& key) {
  CString stored;
  // Only reads: the same proposal comes back until another name is stored under the key.
  ReadSetting(kProjectNameSection, key.c_str(), key.c_str(), stored);
  return NextNameFrom(stored);
}
