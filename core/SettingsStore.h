// The settings store: (section, key) pairs kept in an INI file when a file name is given, else as text
// values of HKEY_CURRENT_USER "Software\Varnu\Tessaro\<section>", read with a fallback to
// HKEY_LOCAL_MACHINE. Typed forms sit on top: booleans, decimal integers, hexadecimal words, rectangles.
// Values of 1024 characters or more in the registry read as missing. Nothing here shows a message: a
// write that fails answers FALSE and leaves one line on stderr, so that callers with a message of
// their own (a project save) can report it.
#pragma once

#include "registry.h"
#include "wintypes.h"

// Root of the program's keys below HKEY_CURRENT_USER / HKEY_LOCAL_MACHINE.
inline constexpr const char* kSettingsRoot = "Software\\Varnu\\Tessaro\\";
inline constexpr int kSettingBufferSize = 1024;

// Section-and-key layer (iniFile null = the registry).
BOOL ReadSetting(const char* section, const char* key, const char* deflt, CString& out,
                 const char* iniFile = nullptr);
int ReadSettingBuf(const char* section, const char* key, const char* deflt, char* buffer, int size,
                   const char* iniFile = nullptr);
BOOL WriteSetting(const char* section, const char* key, const char* value, const char* iniFile = nullptr);
BOOL ReadSettingBool(const char* section, const char* key, BOOL deflt, const char* iniFile = nullptr);
BOOL WriteSettingBool(const char* section, const char* key, BOOL value, const char* iniFile = nullptr);
int ReadSettingInt(const char* section, const char* key, int deflt, const char* iniFile = nullptr);
BOOL WriteSettingInt(const char* section, const char* key, int value, const char* iniFile = nullptr);
DWORD ReadSettingHex(const char* section, const char* key, DWORD deflt, const char* iniFile = nullptr);
BOOL WriteSettingHex(const char* section, const char* key, DWORD value, const char* iniFile = nullptr);
BOOL ReadSettingRect(const char* section, const char* key, const RECT* deflt, RECT* out,
                     const char* iniFile = nullptr);
BOOL WriteSettingRect(const char* section, const char* key, const RECT* value, const char* iniFile = nullptr);

// Registry layer under the program's root (section = key path below kSettingsRoot).
BOOL ReadRegistrySetting(const char* section, const char* name, CString& out);
BOOL ReadRegistrySettingBuf(const char* section, const char* name, char* buffer, UINT size);
BOOL WriteRegistrySetting(const char* section, const char* name, const char* text);
// Several settings (null text: deleted) written in one update of the registry, not one each.
struct RegistrySettingWrite {
  CString section;
  CString name;
  const char* text;
};
BOOL WriteRegistrySettings(const std::vector<RegistrySettingWrite>& writes);

// Registry functions on explicit keys. A subkey beginning with "@" (hex forms only) is relative to the
// profile library's registry base.
BOOL ReadRegistryString(HKEY root, const char* subkey, const char* name, CString& out);
BOOL WriteRegistryString(HKEY root, const char* subkey, const char* name, const char* text);
BOOL ReadRegistryDWord(HKEY root, const char* subkey, const char* name, DWORD* out);
BOOL WriteRegistryDWord(HKEY root, const char* subkey, const char* name, DWORD value);
BOOL ReadRegistryHex(HKEY root, const char* subkey, const char* name, DWORD* out);
BOOL WriteRegistryHex(HKEY root, const char* subkey, const char* name, DWORD value);

// Shell type names: our HKEY_CLASSES_ROOT first, then the desktop's MIME descriptions.
BOOL ReadClassesRootValue(CString& out, const char* subkey);
BOOL GetFolderTypeName(CString& out);
BOOL GetFileTypeName(const CString& path, CString& out);
