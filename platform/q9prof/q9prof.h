// Registry profile helpers: values below one base key of HKEY_CURRENT_USER (or HKEY_LOCAL_MACHINE),
// addressed by a subkey relative to that base.
#pragma once

#include <string>

#include "wintypes.h"

extern "C" {
// Sets the base key, for example "Software\\Varnu\\Tessaro".
void Q9_SetRegistryBase(const char* base);
const char* Q9_GetRegistryBase();
// Reads base\subkey value as text into *out (default when missing). currentUser: 1 = HKCU, 0 = HKLM.
// Returns non-zero when the value was found.
int Q9_GetRegistryString(const char* subkey, const char* value, std::string* out, const char* deflt,
                         int currentUser);
int Q9_WriteRegistryString(const char* subkey, const char* value, const char* text, int currentUser);
DWORD Q9_GetRegistryDWord(const char* subkey, const char* value, DWORD deflt, int currentUser);
int Q9_WriteRegistryDWord(const char* subkey, const char* value, DWORD number, int currentUser);
}
