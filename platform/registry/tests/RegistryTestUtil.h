// Small helpers shared by the registry tests.
#pragma once

#include <string>
#include <vector>

#include "HiveStore.h"
#include "registry.h"

namespace regtest {

// Copies exactly the characters of s and adds no terminating NUL: "abc" gives three bytes, so a
// test that wants the terminator stored must put it into s.
inline std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// Goes through the registry API, unlike SeedMachine, which edits a hive file directly. The first
// call that fails decides the result.
inline LONG SetValue(HKEY root, const char* subkey, const char* name, DWORD type, const std::string& data) {
  HKEY key = nullptr;
  // Opens the key if it already exists, so repeated calls can add values to one key.
  LONG rc = RegCreateKeyEx(root, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size()));
  RegCloseKey(key);
  return rc;
}

// The value's bytes, or "<missing>".
inline std::string GetValue(HKEY root, const std::string& subkey, const std::string& name, DWORD* type = nullptr) {
  registry::Value v;
  // On this path *type keeps whatever the caller had in it.
  if (!registry::ReadValue(root, subkey, name, v)) return "<missing>";
  if (type) *type = v.type;
  return std::string(v.data.begin(), v.data.end());
}

inline std::string HivePath(HKEY root, const char* file) { return registry::HiveFolder(root) + "/" + file; }

// Puts a value into the machine hive, as an administrator's installation would.
inline void SeedMachine(const std::string& file, const std::string& subkey, const std::string& name, DWORD type,
                        const std::string& data) {
  registry::UpdateHive(registry::HiveFolder(HKEY_LOCAL_MACHINE) + "/" + file,
                       [&](registry::HiveKey& root, bool* changed) {
                         registry::CreateKey(root, subkey, nullptr)->SetValue(name, type, Bytes(data));
                         *changed = true;
                         // The cast fixes the lambda's deduced return type as LONG.
                         return LONG(ERROR_SUCCESS);
                       });
}

}  // namespace regtest
