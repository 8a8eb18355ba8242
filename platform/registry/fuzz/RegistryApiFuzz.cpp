// libFuzzer target: any bytes as the user's hive file, used through the registry calls the program makes:
// every key (a few levels, a few children each) opened, its values enumerated and read into small and
// large buffers, then one value set and deleted. A value that was set reads back.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "registry.h"

namespace {

void Walk(HKEY key, int depth) {
  static std::vector<BYTE> big(65536), small(4);
  for (DWORD i = 0; i < 16; ++i) {
    char name[256];
    DWORD nameLength = sizeof name, type = 0, bytes = DWORD(big.size());
    if (RegEnumValue(key, i, name, &nameLength, nullptr, &type, big.data(), &bytes) != ERROR_SUCCESS) break;
    if (nameLength >= sizeof name || bytes > big.size()) __builtin_trap();
    DWORD smallBytes = DWORD(small.size());
    RegQueryValueEx(key, name, nullptr, &type, small.data(), &smallBytes);
    RegQueryValueEx(key, name, nullptr, &type, nullptr, &smallBytes);
  }
  DWORD subKeys = 0, values = 0;
  RegQueryInfoKey(key, &subKeys, &values);
  if (depth == 0) return;
  for (DWORD i = 0; i < 8; ++i) {
    char name[256];
    DWORD nameLength = sizeof name;
    if (RegEnumKeyEx(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    if (RegOpenKeyEx(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
      Walk(sub, depth - 1);
      RegCloseKey(sub);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string hive = [] {
    const std::string folder = FuzzScratch() + "/varnu";
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/tessaro").c_str(), 0700);
    return folder + "/tessaro/HKEY_CURRENT_USER.hive";
  }();
  ::unlink((hive + ".damaged").c_str());
  if (!WriteFuzzInput(hive, data, size)) return 0;
  Walk(HKEY_CURRENT_USER, 3);
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                     &disposition) == ERROR_SUCCESS) {
    const BYTE value[] = "written";
    if (RegSetValueEx(key, "Value", 0, REG_SZ, value, sizeof value) == ERROR_SUCCESS) {
      BYTE back[16] = {};
      DWORD bytes = sizeof back, type = 0;
      if (RegQueryValueEx(key, "Value", nullptr, &type, back, &bytes) != ERROR_SUCCESS || bytes != sizeof value ||
          std::memcmp(back, value, sizeof value) != 0)
        __builtin_trap();  // a value that was set reads back
      RegDeleteValue(key, "Value");
    }
    RegCloseKey(key);
  }
  return 0;
}
