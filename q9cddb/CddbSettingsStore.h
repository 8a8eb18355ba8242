// The settings record: its defaults, the library's own copy, and its store under the module key of the
// registry ("Connection" and "Sites"). The proxy password goes to the Secret Service, never into the
// registry.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "q9cddb.h"
#include "wintypes.h"

namespace q9cddb {

CddbSettings DefaultSettings();
// The library's settings; hold SettingsLock() while touching them from more than one thread.
CddbSettings& LibrarySettings();
std::mutex& SettingsLock();

// Copies text into a fixed field, cut on a character boundary and always terminated.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.copy(field, n);
  field[n] = '\0';
}

// The module key below the registry base: "<base>\Q9CDDB", or "...Molvantix\Q9CDDB" when the base names
// that maker (built once; Reset for tests).
std::string BuildModuleKeyPath();
std::string ModuleKeyFor(const std::string& registryBase);
void ResetModuleKey();

BOOL WriteModuleRegistryString(const char* subkey, const char* value, const char* text);
// Non-empty value found (HKEY_CURRENT_USER first, then HKEY_LOCAL_MACHINE).
BOOL ReadModuleRegistryString(const char* subkey, const char* value, std::string& out);
BOOL DeleteModuleSubkey(const char* subkey);

void LoadCddbSettings();
// False when the record could not be written.
bool SaveCddbSettings();
// The same on any record (used by both).
void LoadSettingsInto(CddbSettings& settings);
bool SaveSettingsFrom(const CddbSettings& settings);

// Site list under "Sites".
struct CddbSite {
  std::string site;
  unsigned protocol = 0;  // 1 cddbp, 2 HTTP
  unsigned port = 0;
  std::string address;
  std::string location;
};
bool StoreSites(const std::vector<CddbSite>& sites);
// Reads "Count" entries; stops at an entry whose protocol or port does not parse; entries without a
// site are left out. numbers: each kept entry's index n.
std::vector<CddbSite> LoadSites(std::vector<unsigned>* numbers = nullptr);

}  // namespace q9cddb
