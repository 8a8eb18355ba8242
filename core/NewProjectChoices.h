// What the New Project dialog decides without its window: the favourites (section "Favorites"), the
// History ring deletions, the category tabs and which rows each shows in which order, a row's
// description, and the next project name proposed per category (section "Project Name").
#pragma once

#include <vector>

#include "ZebRecords.h"
#include "wintypes.h"

inline constexpr const char* kFavoritesSection = "Favorites";
inline constexpr const char* kProjectNameSection = "Project Name";
inline constexpr const char* kFavoritesInit = "-INIT-";
inline constexpr WORD kFavoritesCategory = 0xFFFF;

// String table ids of the tab captions.
enum : UINT {
  IDS_TAB_FAVORITES = 999,
  IDS_TAB_DATA = 409,
  IDS_TAB_AUDIO = 369,
  IDS_TAB_VIDEO = 994,
  IDS_TAB_COPY = 996,
  IDS_TAB_OTHER = 995,
};

// The favourites of this run (type ids, or history file paths; compared exactly).
std::vector<CString>& Favorites();
// Clears the list and reads the section; "-INIT-" (or no section) gives the six default types.
void LoadFavorites();
// Rewrites the section from the list and clears the list.
void SaveFavorites();
bool IsFavorite(const CString& key);
void AddFavorite(const CString& key);
void RemoveFavorite(const CString& key);

// A record's key: the history file path of a history entry, else its type id.
CString RecordKey(const ZEB_PLUGINFO* record);
// Empties the first History ring value equal to path (exact compare); false when none is.
bool RemoveFromHistory(const CString& path);

// Tab captions: the category's caption in the current language; empty for no known category.
CString CategoryCaption(WORD category);
// The categories that get a tab, in tab order: Favorites, then Data, Audio, Video, Copy, Other as far
// as the list has enabled, not deleted records of them (Data whenever it has any enabled record).
std::vector<WORD> TabCategories(const ZEB_PLUGINFO* list);
// Whether a record is listed on the tab of that category.
bool ShownOnTab(const ZEB_PLUGINFO* record, WORD category);
// The records of one tab in list order, then sorted by MRU order ascending (equal orders keep their
// list order).
std::vector<ZEB_PLUGINFO*> RowsForTab(ZEB_PLUGINFO* list, WORD category);

// The description of a row: the display name, then the history path and, for a project file, its
// "Track%d" lines; or the type's description text.
CString RowDescription(const ZEB_PLUGINFO* record);

// The key of section "Project Name" for a record: its category's caption, else its type id.
CString ProjectNameKey(const ZEB_PLUGINFO* record);
// The next name from the stored one: "Data_3" → "Data_4", "Data" → "Data_1", "Holiday.iso" →
// "Holiday_1.iso", "My_Disc" → "My_2".
CString NextNameFrom(const CString& stored);
// NextNameFrom of the stored value of key (the key itself when none is stored).
CString NextProjectName(const CString& key);
