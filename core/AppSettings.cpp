#include "AppSettings.h"

CAppSettings::CAppSettings() { SetDefaults(); }
CAppSettings::~CAppSettings() = default;
void CAppSettings::SetDefaults() {}
BOOL CAppSettings::Load(const char*, BOOL) { return 1; }
void CAppSettings::Save(const char*) {}
void CAppSettings::SaveDirectories(const char*, const char*) {}
BOOL CAppSettings::SaveRecorderSection(const char*, const char*) { return 1; }
BOOL CAppSettings::LoadRecorderSection(const char*, const char*) { return 1; }
std::vector<CAppSettings::Write> CAppSettings::CollectWrites() const { return {}; }
CAppSettings& GetAppSettings() {
  static CAppSettings settings;
  return settings;
}
void RegisterAppSettingsStep() {}
int LocalTimeZoneOffset(long long) { return 0; }
int DefaultBufferCount(unsigned long long) { return 32; }
