/*
 * Converts the settings record and the site list to registry strings and back. Reads and writes go
 * through SubkeyPath, which hangs a subkey under one cached module key; writes go to
 * HKEY_CURRENT_USER, while reads fall back to HKEY_LOCAL_MACHINE. Numbers are hex text in the
 * connection settings but decimal text in the site list, so each side needs its own parser. The
 * shared record has its own lock and the cached key another; loading holds the first while it
 * takes the second, so code holding the key lock must not ask for the settings lock.
 */
#include "CddbSettingsStore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "CddbStringHelpers.h"
#include "q9prof.h"
#include "registry.h"
#include "secret.h"

namespace q9cddb {

namespace {

constexpr const char* kConnection = "Connection";
constexpr const char* kSites = "Sites";
// Lookup, Store and Clear must all use this same key; a changed name would no longer find
// passwords already kept.
constexpr const char* kPasswordKey = "q9cddb-proxy-password";

std::mutex g_keyLock;
std::string g_moduleKey;

// A null or empty subkey means the module key itself.
std::string SubkeyPath(const char* subkey) {
  std::string path = BuildModuleKeyPath();
  if (subkey && *subkey) path += std::string("\\") + subkey;
  return path;
}

// Leaves out untouched on failure, which lets callers keep their defaults. An empty string counts
// as not found.
bool ReadFrom(HKEY root, const std::string& key, const char* value, std::string& out) {
  registry::Value v;
  if (!registry::ReadValue(root, key, value ? value : "", v)) return false;
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return false;
  std::string text(v.data.begin(), v.data.end());
  // Stored data normally carries its terminator: "888" plus a zero byte gives find 3 and is cut to
  // three characters. Without a zero byte, find returns npos and min keeps the whole text.
  text.resize(std::min(text.find('\0'), text.size()));
  if (text.empty()) return false;
  out = text;
  return true;
}

bool ParseHex(const std::string& text, uint32_t& out) {
  // Eight hex digits are exactly 32 bits, so the multiplication below cannot overflow.
  if (text.empty() || text.size() > 8) return false;
  uint32_t v = 0;
  for (char c : text) {
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')                     ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')                     ? c - 'A' + 10
                                                         : -1;
    if (d < 0) return false;
    v = v * 16 + uint32_t(d);
  }
  out = v;
  return true;
}

bool ParseUnsigned(const std::string& text, unsigned& out) {
  // Nine digits reach at most 999999999, which fits 32 bits; a tenth could overflow.
  if (text.empty() || text.size() > 9) return false;
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + unsigned(c - '0');
  }
  out = v;
  return true;
}

// The inverse of ParseHex, without a prefix: 888 is written as "378" and read back as 3*256 + 7*16
// + 8 = 888.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}

template <size_t N>
void ReadText(const char* name, char (&field)[N]) {
  std::string text;
  if (ReadModuleRegistryString(kConnection, name, text)) CopyField(field, text);
}

template <typename T>
void ReadHex(const char* name, T& field) {
  std::string text;
  uint32_t value;
  // value is set only when ParseHex succeeds, so the order of the && matters; a missing or
  // malformed text leaves the field as it was.
  if (ReadModuleRegistryString(kConnection, name, text) && ParseHex(text, value)) field = T(value);
}

}  // namespace

CddbSettings DefaultSettings() {
  // The braces zero the whole record, so the text fields not filled below start as empty strings.
  CddbSettings s{};
  s.size = sizeof(CddbSettings);
  s.protocol = CDDB_PROTOCOL_CDDBP;
  s.flags = 0x800000B0u;
  CopyField(s.server, "cddb.varnu.net");
  CopyField(s.clientName, "Tessaro");
  CopyField(s.clientVersion, "5.0");
  s.port = 888;
  s.proxyPort = 80;
  s.timeout = 100;
  return s;
}

CddbSettings& LibrarySettings() {
  // A function-local static is built on first use, so other static initialisers can call this
  // safely in any order.
  static CddbSettings settings = DefaultSettings();
  return settings;
}

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

// The maker's name is searched without regard to case and everything after it is dropped:
// "Software\Molvantix\Player" gives "software\Molvantix\Q9CDDB", its front part lowered because it
// is cut from the lowered copy. Any other base keeps its case and loses trailing backslashes, so
// "Software\Foo\" gives "Software\Foo\Q9CDDB".
std::string ModuleKeyFor(const std::string& registryBase) {
  const std::string lower = Lower(registryBase);
  size_t at = lower.find("molvantix");
  if (at != std::string::npos) return lower.substr(0, at) + "Molvantix\\Q9CDDB";
  std::string base = registryBase;
  while (!base.empty() && base.back() == '\\') base.pop_back();
  return base + "\\Q9CDDB";
}

std::string BuildModuleKeyPath() {
  std::lock_guard guard(g_keyLock);
  // Q9_GetRegistryBase runs with g_keyLock held, and the mutex is not recursive, so it must not
  // lead back here. A base that changes later is not noticed until ResetModuleKey empties the
  // cache.
  if (g_moduleKey.empty()) g_moduleKey = ModuleKeyFor(Q9_GetRegistryBase());
  return g_moduleKey;
}

void ResetModuleKey() {
  std::lock_guard guard(g_keyLock);
  g_moduleKey.clear();
}

BOOL WriteModuleRegistryString(const char* subkey, const char* value, const char* text) {
  // A null value name deletes the subkey with everything below it; with a null subkey too, that is
  // the whole module key. A null text is different: it writes an empty string.
  if (!value) return RegDeleteTree(HKEY_CURRENT_USER, SubkeyPath(subkey).c_str()) == ERROR_SUCCESS;
  const std::string t = text ? text : "";
  registry::Value v{REG_SZ, std::vector<BYTE>(t.begin(), t.end())};
  // REG_SZ data includes its terminator, which the vector built from the string lacks.
  v.data.push_back(0);
  return registry::WriteValue(HKEY_CURRENT_USER, SubkeyPath(subkey), value, v);
}

BOOL ReadModuleRegistryString(const char* subkey, const char* value, std::string& out) {
  const std::string key = SubkeyPath(subkey);
  // An empty user value does not hide a machine-wide one, since ReadFrom treats it as absent.
  return ReadFrom(HKEY_CURRENT_USER, key, value, out) || ReadFrom(HKEY_LOCAL_MACHINE, key, value, out);
}

BOOL DeleteModuleSubkey(const char* subkey) { return WriteModuleRegistryString(subkey, nullptr, nullptr); }

// Overlays the stored values on s: a missing or unusable one keeps what s already holds, so the
// caller supplies the defaults. The password is the exception and is always replaced, if need be
// by an empty one. The client name and version are neither loaded nor saved.
void LoadSettingsInto(CddbSettings& s) {
  ReadHex("Flags", s.flags);
  ReadHex("Port", s.port);
  ReadHex("Protocol", s.protocol);
  ReadHex("Proxy Port", s.proxyPort);
  ReadHex("Timeout", s.timeout);
  ReadText("Server", s.server);
  ReadText("Path", s.path);
  ReadText("Proxy", s.proxy);
  ReadText("User", s.user);
  ReadText("Proxy User", s.proxyUser);
  ReadText("Dialup Connection", s.dialupConnection);
  // The password is what the store holds now: one typed at a prompt is not carried into a later save.
  std::string plain;
  if (ReadModuleRegistryString(kConnection, "Proxy Password", plain)) {
    CopyField(s.proxyPassword, plain);  // written in the clear by an older version; moved at the next save
  } else if (std::optional<std::string> kept = secret::Lookup(kPasswordKey)) {
    CopyField(s.proxyPassword, *kept);
  } else {
    s.proxyPassword[0] = '\0';
  }
}

bool SaveSettingsFrom(const CddbSettings& s) {
  // The &= does not short-circuit, so one failed write does not keep the later ones from being
  // tried. The result covers these registry writes, not the password steps.
  bool ok = true;
  ok &= WriteModuleRegistryString(kConnection, "Flags", Hex(s.flags).c_str()) != 0;
  ok &= WriteModuleRegistryString(kConnection, "Port", Hex(s.port).c_str()) != 0;
  ok &= WriteModuleRegistryString(kConnection, "Protocol", Hex(s.protocol).c_str()) != 0;
  ok &= WriteModuleRegistryString(kConnection, "Proxy Port", Hex(s.proxyPort).c_str()) != 0;
  ok &= WriteModuleRegistryString(kConnection, "Timeout", Hex(s.timeout).c_str()) != 0;
  ok &= WriteModuleRegistryString(kConnection, "Server", s.server) != 0;
  ok &= WriteModuleRegistryString(kConnection, "Path", s.path) != 0;
  ok &= WriteModuleRegistryString(kConnection, "Proxy", s.proxy) != 0;
  ok &= WriteModuleRegistryString(kConnection, "User", s.user) != 0;
  ok &= WriteModuleRegistryString(kConnection, "Proxy User", s.proxyUser) != 0;
  ok &= WriteModuleRegistryString(kConnection, "Dialup Connection", s.dialupConnection) != 0;
  // Never in the clear: to the Secret Service, or not kept (then asked for when needed).
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, SubkeyPath(kConnection).c_str(), 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
    // LoadSettingsInto prefers this value to the secret store, so one left here would hide the
    // password stored below.
    RegDeleteValue(key, "Proxy Password");
    RegCloseKey(key);
  }
  if (s.proxyPassword[0])
    secret::Store(kPasswordKey, "CDDB proxy password", s.proxyPassword);
  else
    secret::Clear(kPasswordKey);
  return ok;
}

void LoadCddbSettings() {
  std::lock_guard guard(SettingsLock());
  LoadSettingsInto(LibrarySettings());
}

bool SaveCddbSettings() {
  CddbSettings copy;
  {
    // Only the copy is made under the lock; the registry and secret store calls then run without
    // blocking other users of the settings.
    std::lock_guard guard(SettingsLock());
    copy = LibrarySettings();
  }
  return SaveSettingsFrom(copy);
}

bool StoreSites(const std::vector<CddbSite>& sites) {
  // The old tree goes first, otherwise a shorter new list would leave entries of a longer one
  // behind.
  DeleteModuleSubkey(kSites);
  bool ok = true;
  for (size_t n = 0; n < sites.size(); ++n) {
    const std::string sub = std::string(kSites) + "\\" + std::to_string(n);
    const CddbSite& site = sites[n];
    ok &= WriteModuleRegistryString(sub.c_str(), "Site", site.site.c_str()) != 0;
    ok &= WriteModuleRegistryString(sub.c_str(), "Protocol", std::to_string(site.protocol).c_str()) != 0;
    ok &= WriteModuleRegistryString(sub.c_str(), "Port", std::to_string(site.port).c_str()) != 0;
    ok &= WriteModuleRegistryString(sub.c_str(), "Address", site.address.c_str()) != 0;
    ok &= WriteModuleRegistryString(sub.c_str(), "Location", site.location.c_str()) != 0;
  }
  // Written last, so while the entries are still being written the user's key has no count that
  // promises them.
  ok &= WriteModuleRegistryString(kSites, "Count", std::to_string(sites.size()).c_str()) != 0;
  return ok;
}

std::vector<CddbSite> LoadSites(std::vector<unsigned>* numbers) {
  std::vector<CddbSite> sites;
  std::string text;
  unsigned count = 0;
  if (!ReadModuleRegistryString(kSites, "Count", text) || !ParseUnsigned(text, count)) return sites;
  count = std::min(count, 1000u);  // the list is outside input: bounded
  for (unsigned n = 0; n < count; ++n) {
    const std::string sub = std::string(kSites) + "\\" + std::to_string(n);
    CddbSite site;
    std::string protocol, port;
    // Protocol and port are checked before the site, so a bad number ends the list even when the
    // site is missing as well.
    if (!ReadModuleRegistryString(sub.c_str(), "Protocol", protocol) || !ParseUnsigned(protocol, site.protocol) ||
        !ReadModuleRegistryString(sub.c_str(), "Port", port) || !ParseUnsigned(port, site.port))
      break;
    if (!ReadModuleRegistryString(sub.c_str(), "Site", site.site)) continue;
    ReadModuleRegistryString(sub.c_str(), "Address", site.address);
    ReadModuleRegistryString(sub.c_str(), "Location", site.location);
    sites.push_back(site);
    // With entries 0, 1 and 2 where 1 has no site, numbers gets 0 and 2, so a position in the
    // result is not always the registry index. Indexes are appended; the vector is not cleared
    // first.
    if (numbers) numbers->push_back(n);
  }
  return sites;
}

}  // namespace q9cddb
