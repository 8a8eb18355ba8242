// File-backed registry: hives HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE (read-only here) and
// HKEY_CLASSES_ROOT, each kept in a file. Keys are backslash paths compared without regard to case;
// values are typed (REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD; data kept byte for byte as given);
// the unnamed value ("" or null name) is the key's default value. Keys and values keep the case they
// were created with and enumerate in creation order.
//
// Locations (read from the environment on every call): HKCU in $XDG_CONFIG_HOME/varnu/tessaro/
// (default ~/.config, the home from $HOME or else the user's password entry; with neither, HKCU keeps
// nothing: reads find nothing and writes give ERROR_ACCESS_DENIED, never a folder other users share), HKLM in the first entry of $XDG_CONFIG_DIRS (default /etc/xdg) + varnu/tessaro/,
// HKCR in the HKCU folder with reads falling back to the HKLM folder (per value; enumerations show the
// user's names first, then the machine's that the user does not have). HKLM is read-only here: every
// write through it gives ERROR_ACCESS_DENIED. Files: "HKEY_CURRENT_USER.hive",
// "HKEY_LOCAL_MACHINE.hive", "HKEY_CLASSES_ROOT.hive" (format in HiveFormat.h).
// Every write replaces the hive file atomically under an exclusive lock; every read sees the latest
// write of any process (no cache outlives a change of the file). A damaged or foreign hive reads as
// empty with one line on stderr; a write moves it aside to "<hive>.damaged" first. Thread-safe.
//
// Handles: the three roots are predefined; RegOpenKeyEx / RegCreateKeyEx give handles of subkeys that
// RegCloseKey frees. A handle names its key by path: once the key is deleted, reads through it find
// nothing and writes give ERROR_KEY_DELETED. Results are the Win32-style codes below (ERROR_SUCCESS = 0).
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

struct RegKeyHandle;
typedef RegKeyHandle* HKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(uintptr_t(0x80000000)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(uintptr_t(0x80000001)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(uintptr_t(0x80000002)))

enum : DWORD { REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4 };
enum : REGSAM { KEY_QUERY_VALUE = 0x1, KEY_SET_VALUE = 0x2, KEY_CREATE_SUB_KEY = 0x4,
                KEY_ENUMERATE_SUB_KEYS = 0x8, KEY_READ = 0x20019, KEY_WRITE = 0x20006,
                KEY_ALL_ACCESS = 0xF003F };
enum : LONG { ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_ACCESS_DENIED = 5,
              ERROR_INVALID_HANDLE = 6, ERROR_INVALID_PARAMETER = 87, ERROR_MORE_DATA = 234,
              ERROR_NO_MORE_ITEMS = 259, ERROR_CANTWRITE = 1013, ERROR_KEY_DELETED = 1018,
              ERROR_KEY_HAS_CHILDREN = 1020 };
enum : DWORD { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };

// Opens an existing key (subkey may be empty or null: the key itself). Fails with ERROR_FILE_NOT_FOUND.
LONG RegOpenKeyEx(HKEY key, const char* subkey, DWORD options, REGSAM sam, HKEY* result);
// Opens or creates a key with all its missing parents. HKEY_LOCAL_MACHINE refuses with ERROR_ACCESS_DENIED;
// a path deeper than 512 keys gives ERROR_INVALID_PARAMETER.
LONG RegCreateKeyEx(HKEY key, const char* subkey, DWORD reserved, const char* cls, DWORD options,
                    REGSAM sam, void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);

// Value read: type and data both optional. With data, *cbData is the buffer size on entry and the value's
// size on exit; a buffer that is too small gives ERROR_MORE_DATA (size reported, nothing copied). REG_SZ
// data includes its terminating zero as it was stored.
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* cbData);
LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
LONG RegDeleteValue(HKEY key, const char* name);
// Values set (remove: deleted) under subkeys of one key in a single update of its hive: one write and one
// flush for all of them, where a value at a time costs a write each. Subkeys are made as needed; deleting
// a value that is not there is no failure.
struct RegValueWrite {
  std::string subkey;
  std::string name;
  bool remove = false;
  DWORD type = REG_SZ;
  std::vector<BYTE> data;
};
LONG RegWriteValues(HKEY key, const std::vector<RegValueWrite>& writes);
// Deletes a key that has no subkeys (with its values); one with subkeys gives ERROR_ACCESS_DENIED.
LONG RegDeleteKey(HKEY key, const char* subkey);
// Deletes a key with everything below it. With a null or empty subkey: everything below key (its
// subkeys and values), the key itself stays.
LONG RegDeleteTree(HKEY key, const char* subkey);
// Deletes the key only when it has neither subkeys nor values, else ERROR_KEY_HAS_CHILDREN.
LONG SHDeleteEmptyKey(HKEY key, const char* subkey);

// Enumeration by index, in the order the names were created. *cchName is the buffer size in characters
// on entry and the name's length without the terminator on exit; a short buffer gives ERROR_MORE_DATA
// (the needed length reported, nothing copied). No classes or write times are kept: cls comes back
// empty and lastWrite zero. Index past the end: ERROR_NO_MORE_ITEMS.
LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, char* cls,
                  DWORD* cchClass, FILETIME* lastWrite);
LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* cbData);
LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* values);

// Convenience forms over the same store, for code that only needs a whole path.
namespace registry {

struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

bool KeyExists(HKEY root, const std::string& subkey);
// ReadValue / WriteValue: "" is the default value. WriteValue creates the key; false when it fails
// (always for HKEY_LOCAL_MACHINE).
bool ReadValue(HKEY root, const std::string& subkey, const std::string& name, Value& out);
bool WriteValue(HKEY root, const std::string& subkey, const std::string& name, const Value& value);
std::vector<std::string> SubkeyNames(HKEY root, const std::string& subkey);
std::vector<std::string> ValueNames(HKEY root, const std::string& subkey);

// The folder the hive of a root lives in (created on first write); empty when the user has no home.
std::string HiveFolder(HKEY root);
// The user's settings base ($XDG_CONFIG_HOME, else ~/.config) below which the user's hive folder and the
// program's other settings folders are the user's own (privdir::MakeOwnFolder); empty without a home.
std::string UserConfigBase();

}  // namespace registry
