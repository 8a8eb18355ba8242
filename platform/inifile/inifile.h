// Private-profile INI files with the semantics our settings and project files rely on:
// - section and key names compared without regard to case; names and values trimmed of blanks;
// - a value enclosed in matching double or single quotes is returned without them;
// - values are cut to size - 1 characters (1023 for the settings store's 1024-byte buffers);
// - a null key deletes the whole section, a null value deletes the key;
// - a new key goes to the end of its section, a new section to the end of the file;
// - existing line ends (CR LF or LF) are kept, new lines use CR LF when the file already does (or is new);
// - every write replaces the file atomically under an exclusive lock; nothing is cached between calls.
// A file that is missing or unreadable reads as empty. Text is UTF-8.
#pragma once

#include "wintypes.h"

// Reads a value. With a null section: all section names, each zero-terminated, with a final extra zero.
// With a null key: all key names of the section likewise. Returns the number of characters copied
// (without the final terminator). A missing key gives the default (trimmed of trailing blanks).
DWORD GetPrivateProfileString(const char* section, const char* key, const char* deflt, char* buffer,
                              DWORD size, const char* file);
UINT GetPrivateProfileInt(const char* section, const char* key, int deflt, const char* file);
// Reads a whole section as "key=value" strings, each zero-terminated, with a final extra zero.
DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* file);
// Writes or deletes (see above). Returns TRUE on success, FALSE when the file could not be written.
// All three null: nothing to flush; returns TRUE.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);
