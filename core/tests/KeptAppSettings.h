// The settings object as a test found it, back when the test ends: every stored key's member (through the key
// table), the chosen recorders, the time-zone offset and the CD log's path, so a setting one test changes never meets the tests after it in this process.
#pragma once

#include <vector>

#include "AppSettings.h"
#include "AppSettingsKeys.h"

class KeptAppSettings {
 public:
  KeptAppSettings() {
    const std::vector<AppSettingKey>& rows = AppSettingKeys();  // the table before the object: it outlives it
    CAppSettings& settings = GetAppSettings();
    for (const AppSettingKey& row : rows) texts_.push_back(SettingText(row, settings));
    timeZoneOffset_ = settings.m_timeZoneOffset;
    cdLogFile_ = settings.m_cdLogFile;
    recorderIds_ = settings.m_recorderIds;
    recorderDrives_ = settings.m_recorderDrives;
  }
  ~KeptAppSettings() {
    CAppSettings& settings = GetAppSettings();
    const std::vector<AppSettingKey>& rows = AppSettingKeys();
    for (size_t i = 0; i < rows.size() && i < texts_.size(); ++i)
      if (SettingText(rows[i], settings) != texts_[i]) SetSettingFromText(rows[i], settings, texts_[i]);
    settings.m_timeZoneOffset = timeZoneOffset_;
    settings.m_cdLogFile = cdLogFile_;
    settings.m_recorderIds = recorderIds_;
    settings.m_recorderDrives = recorderDrives_;
  }
  KeptAppSettings(const KeptAppSettings&) = delete;
  KeptAppSettings& operator=(const KeptAppSettings&) = delete;

 private:
  std::vector<CString> texts_;
  int timeZoneOffset_ = 0;
  CString cdLogFile_;
  std::vector<DWORD> recorderIds_;
  CString recorderDrives_;
};
