/*
 * Reads and writes texts and numbers below a base key that the whole process shares. Readers go
 * through Read and writers through Write; both have KeyPath build the full path at the time of the
 * call, so a new base applies from the next call on. The mutex guards the base alone and is
 * released before the registry is accessed.
 */
#include "q9prof.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "HiveModel.h"
#include "registry.h"

namespace {

constexpr const char* kDefaultBase = "Software\\Varnu\\Tessaro";

std::mutex g_baseMutex;
std::string g_base = kDefaultBase;

HKEY Root(int currentUser) { return currentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// A null subkey means the base key itself, just as a null value name in Read and Write means the
// key's unnamed value.
std::string KeyPath(const char* subkey) {
  std::lock_guard lock(g_baseMutex);
  return registry::JoinKeyPath(g_base, subkey ? subkey : "");
}

bool Read(const char* subkey, const char* value, int currentUser, registry::Value& out) {
  return registry::ReadValue(Root(currentUser), KeyPath(subkey), value ? value : "", out);
}

int Write(const char* subkey, const char* value, int currentUser, DWORD type, std::vector<BYTE> data) {
  if (!currentUser) return 0;  // the machine's settings are read-only here
  return registry::WriteValue(HKEY_CURRENT_USER, KeyPath(subkey), value ? value : "",
                              registry::Value{type, std::move(data)})
             ? 1
             : 0;
}

// Accepts plain digits only: no sign, no spaces. The limit of 10 characters keeps n far below the
// 64-bit range, so the range check can follow the loop: "4294967295" passes, "4294967296" does
// not.
bool ParseDecimal(const std::string& text, DWORD& number) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + uint64_t(c - '0');
  }
  if (n > 0xFFFFFFFFull) return false;
  number = DWORD(n);
  return true;
}

}  // namespace

extern "C" {

void Q9_SetRegistryBase(const char* base) {
  std::lock_guard lock(g_baseMutex);
  // Joining with an empty subkey also normalises the base: "\\Software\\Other\\" becomes
  // "Software\\Other".
  g_base = registry::JoinKeyPath(base ? base : kDefaultBase, "");
}

const char* Q9_GetRegistryBase() {
  std::lock_guard lock(g_baseMutex);
  return g_base.c_str();
}

int Q9_GetRegistryString(const char* subkey, const char* value, std::string* out, const char* deflt,
                         int currentUser) {
  registry::Value v;
  bool found = Read(subkey, value, currentUser, v);
  std::string text;
  if (!found) {
    text = deflt ? deflt : "";
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    // The number is stored lowest byte first and printed unsigned, so the bytes 98 BA DC FE give
    // "4275878552".
    text = std::to_string(DWORD(v.data[0]) | DWORD(v.data[1]) << 8 | DWORD(v.data[2]) << 16 |
                          DWORD(v.data[3]) << 24);
  } else {
    text.assign(v.data.begin(), v.data.end());
    // Without a NUL, find returns npos, the largest size, and min keeps the whole text.
    text.resize(std::min(text.size(), text.find('\0')));  // up to the terminator
  }
  if (out) *out = text;
  return found ? 1 : 0;
}

int Q9_WriteRegistryString(const char* subkey, const char* value, const char* text, int currentUser) {
  std::string s = text ? text : "";
  std::vector<BYTE> data(s.begin(), s.end());
  data.push_back(0);
  return Write(subkey, value, currentUser, REG_SZ, std::move(data));
}

DWORD Q9_GetRegistryDWord(const char* subkey, const char* value, DWORD deflt, int currentUser) {
  registry::Value v;
  if (!Read(subkey, value, currentUser, v)) return deflt;
  if (v.type == REG_DWORD && v.data.size() == 4)
    return DWORD(v.data[0]) | DWORD(v.data[1]) << 8 | DWORD(v.data[2]) << 16 | DWORD(v.data[3]) << 24;
  if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) {
    std::string text(v.data.begin(), v.data.end());
    text.resize(std::min(text.size(), text.find('\0')));
    DWORD number = 0;
    // Text that is no number in range, such as "12x", falls through to the default.
    if (ParseDecimal(text, number)) return number;
  }
  return deflt;
}

int Q9_WriteRegistryDWord(const char* subkey, const char* value, DWORD number, int currentUser) {
  return Write(subkey, value, currentUser, REG_DWORD,
               {BYTE(number), BYTE(number >> 8), BYTE(number >> 16), BYTE(number >> 24)});
}

}  // extern "C"
