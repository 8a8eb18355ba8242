#include "AutoPlay.h"

#include <cstring>

#include "registry.h"

namespace {

const char kAudioCdKey[] = "SOFTWARE\\Classes\\AudioCD\\shell";
const char kPoliciesKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const char kNoDriveTypeAutoRun[] = "NoDriveTypeAutoRun";

}  // namespace

DWORD SetAutoPlay(DWORD flags) {
  DWORD state = 0;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAudioCdKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    BYTE verb[32] = {};
    DWORD size = sizeof verb, type = 0;
    if (RegQueryValueEx(key, "", nullptr, &type, verb, &size) == ERROR_SUCCESS) {
      state |= 0x01;
      if (size < 2) state |= 0x02;
      if (flags & 0x01) {
        const char* text = (flags & 0x02) ? "" : "play";
        if (RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1)) !=
            ERROR_SUCCESS)
          state &= ~DWORD(0x03);  // not writable: the restore leaves it alone too
      }
    }
    RegCloseKey(key);
  }
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kPoliciesKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return state;
  BYTE value[4] = {};
  DWORD size = sizeof value, type = 0;
  if (RegQueryValueEx(key, kNoDriveTypeAutoRun, nullptr, &type, value, &size) == ERROR_SUCCESS && size == 4) {
    DWORD read = 0x04 | ((value[0] & 0x20) ? 0x08 : 0);
    if (flags & 0x04) {
      value[0] = BYTE((flags & 0x08) ? (value[0] | 0x20) : (value[0] & ~0x20));
      if (RegSetValueEx(key, kNoDriveTypeAutoRun, 0, REG_BINARY, value, 4) != ERROR_SUCCESS) read = 0;
    }
    state |= read;
  }
  RegCloseKey(key);
  return state;
}
