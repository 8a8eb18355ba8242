// The key table of the settings object: every stored key with its section, type, default and flags, in
// the order the object reads them. The object's load and save walk this table; tests walk it too.
#pragma once

#include <vector>

#include "AppSettings.h"

enum class SettingType {
  kText,
  kBool,
  kInt,
  kHex,
  kRect,
  kPercent,    // a float ratio stored as whole percent, clamped to 0.01..0.99 when read
  kIntAsBool,  // read as an integer, written "1" or "0"
};

// Groups in the order the object loads and saves them.
enum class SettingGroup { kFixed, kDirectories, kIso9660, kRecorder, kFormatter, kGeneral, kHfs, kIsoPvd,
                          kJolietVd, kAppearance };

enum SettingFlag : unsigned {
  kSaved = 1u << 0,          // written back by Save
  kNotFromFile = 1u << 1,    // names a program, library, folder or output file: never taken from an INI file
  kKeepOnDefaults = 1u << 2,  // SetDefaults leaves the member alone
  kFullForm = 1u << 3,        // "Recorder": full form only
  kProjectForm = 1u << 4,     // "Recorder": project form only
  kRegistryOnly = 1u << 5,    // always read from the registry with its default ("CD Size")
};

struct AppSettingKey {
  SettingGroup group;
  const char* section;
  const char* key;
  SettingType type;
  unsigned flags;
  const char* deflt;  // default in the stored text form (null: set by the object itself)
  void* (*field)(CAppSettings&);
};

const std::vector<AppSettingKey>& AppSettingKeys();
// The row of a section and key, or null.
const AppSettingKey* FindAppSettingKey(const char* section, const char* key);

// Member value of a row as stored text, and back (false when the text does not parse; the member is
// then left alone). Percent rows give the whole percent; parsing applies the clamp.
// Splitter ratios: whole percent to a ratio clamped to 0.01..0.99, and a ratio to whole percent.
float PercentToRatio(int percent);
int RatioToPercent(float ratio);

CString SettingText(const AppSettingKey& row, CAppSettings& settings);
bool SetSettingFromText(const AppSettingKey& row, CAppSettings& settings, const CString& text);
