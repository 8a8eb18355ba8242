// Registry profile helpers: values below one base key of HKEY_CURRENT_USER (or HKEY_LOCAL_MACHINE),
// addressed by a subkey relative to that base (null or empty: the base itself). Texts are stored as
// REG_SZ, numbers as REG_DWORD; the text reader also gives a REG_DWORD in decimal, the number reader
// also takes a REG_SZ of decimal digits. currentUser 0 reads HKEY_LOCAL_MACHINE, which is read-only
// here: a write with 0 fails (returns 0). Write functions return non-zero on success. Thread-safe.
#pragma once

#include <string>

#include "wintypes.h"

extern "C" {
// Sets the base key, for example "Software\\Varnu\\Tessaro" (the default; null restores it).
void Q9_SetRegistryBase(const char* base);
// The base key; the pointer stays valid until the next Q9_SetRegistryBase.
const char* Q9_GetRegistryBase();
// Reads base\subkey value as text into *out (default when missing). currentUser: 1 = HKCU, 0 = HKLM.
// Returns non-zero when the value was found.
int Q9_GetRegistryString(const char* subkey, const char* value, std::string* out, const char* deflt,
                         int currentUser);
int Q9_WriteRegistryString(const char* subkey, const char* value, const char* text, int currentUser);
DWORD Q9_GetRegistryDWord(const char* subkey, const char* value, DWORD deflt, int currentUser);
int Q9_WriteRegistryDWord(const char* subkey, const char* value, DWORD number, int currentUser);
}
