// Private-profile INI files with the semantics our settings and project files rely on:
// - section and key names compared without regard to case; names and values trimmed of blanks;
// - a value enclosed in matching double or single quotes is returned without them;
// - values are cut to size - 1 characters (1023 for the settings store's 1024-byte buffers);
// - a null key deletes the whole section, a null value deletes the key;
// - a new key goes to the end of its section, a new section to the end of the file;
// - existing line ends (CR LF or LF) are kept, new lines use CR LF when the file already does (or is new);
// - every write replaces the file atomically under an exclusive lock; nothing is cached between calls.
// A file that is missing or unreadable reads as empty. Text is UTF-8; cuts fall on character boundaries.
// Further rules: the first of duplicate sections (and keys) is the one read and written; a line "key="
// gives an empty value, not the default; comment lines (';') and lines without '=' are kept untouched
// and are not keys; a write creates a missing file (not its folder); a write to a symbolic link
// replaces the file it points to. Files are read up to 16 MiB (to the last whole line); a larger file is
// never rewritten. Names and values with line breaks, and key names with '=' or starting with '[' or
// ';', are refused (FALSE) since they would change the file's structure. file is a path (relative to
// the working folder when not absolute).
#pragma once

#include "wintypes.h"

// Reads a value. With a null section: all section names, each zero-terminated, with a final extra zero.
// With a null key: all key names of the section likewise. Returns the number of characters copied
// (without the final terminator). A missing key gives the default (trimmed of trailing blanks).
// A value is cut to size - 1 bytes; a list that does not fit is cut, ends in two zeros and gives size - 2.
DWORD GetPrivateProfileString(const char* section, const char* key, const char* deflt, char* buffer,
                              DWORD size, const char* file);
// The value as a decimal number (leading blanks and a sign allowed; no digits: 0); missing or empty: deflt.
UINT GetPrivateProfileInt(const char* section, const char* key, int deflt, const char* file);
// Reads a whole section as "key=value" strings, each zero-terminated, with a final extra zero.
DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* file);
// Writes or deletes (see above). Returns TRUE on success, FALSE when the file could not be written.
// All three null: nothing to flush; returns TRUE.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);
