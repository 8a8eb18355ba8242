#include "SettingsStore.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "DesktopTypeNames.h"
#include "PathStrings.h"
#include "ResStrings.h"
#include "SettingsWriteNotice.h"
#include "inifile.h"
#include "q9prof.h"

namespace {

constexpr UINT kIdsFile = 172;
constexpr size_t kMaxSettingBytes = size_t(1) << 20;  // a value read from an INI file

std::string SectionPath(const char* section) { return std::string(kSettingsRoot) + (section ? section : ""); }

void CopyTruncated(const char* text, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  size_t n = std::strlen(text ? text : "");
  if (n >= size) n = size - 1;
  if (n) std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

bool IsOneOf(const char* text, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (strcasecmp(text, w) == 0) return true;
  }
  return false;
}

bool IsProfileRelative(const char* subkey) { return subkey && subkey[0] == '@'; }

}  // namespace

// ---- section-and-key layer ----

int ReadSettingBuf(const char* section, const char* key, const char* deflt, char* buffer, int size,
                   const char* iniFile) {
  if (!buffer || size <= 0) return 0;
  if (!deflt) deflt = "";
  if (iniFile) {
    return int(GetPrivateProfileString(section, key, deflt, buffer, DWORD(size), iniFile));
  }
  if (!ReadRegistrySettingBuf(section, key, buffer, UINT(size))) CopyTruncated(deflt, buffer, size_t(size));
  return buffer[0] != 0;
}

BOOL ReadSetting(const char* section, const char* key, const char* deflt, CString& out, const char* iniFile) {
  // Whatever length was written is read back (a long path in the History, say).
  CString text;
  if (!iniFile) {
    ReadRegistrySetting(section, key, text);
  } else {
    std::vector<char> buffer(kSettingBufferSize);
    for (;;) {
      const DWORD n = GetPrivateProfileString(section, key, "", buffer.data(), DWORD(buffer.size()), iniFile);
      if (n + 1 < buffer.size() || buffer.size() >= kMaxSettingBytes) {
        text.assign(buffer.data(), n);
        break;
      }
      buffer.resize(buffer.size() * 4);
    }
  }
  out = !text.empty() ? text : (deflt ? deflt : "");
  return !out.empty();
}

BOOL WriteSetting(const char* section, const char* key, const char* value, const char* iniFile) {
  const BOOL ok = iniFile ? WritePrivateProfileString(section, key, value, iniFile)
                          : WriteRegistrySetting(section, key, value);
  if (!ok) {
    std::fprintf(stderr, "tessaro: could not write the setting [%s] %s to %s\n", section ? section : "",
                 key ? key : "", iniFile ? iniFile : "the registry");
    if (!iniFile) NoteSettingsWriteFailure();
  }
  return ok;
}

BOOL ReadSettingBool(const char* section, const char* key, BOOL deflt, const char* iniFile) {
  char buffer[kSettingBufferSize];
  ReadSettingBuf(section, key, "", buffer, sizeof buffer, iniFile);
  if (IsOneOf(buffer, {"1", "ON", "TRUE"})) return TRUE;
  if (IsOneOf(buffer, {"0", "OFF", "FALSE"})) return FALSE;
  return deflt;
}

BOOL WriteSettingBool(const char* section, const char* key, BOOL value, const char* iniFile) {
  return WriteSetting(section, key, value ? "1" : "0", iniFile);
}

int ReadSettingInt(const char* section, const char* key, int deflt, const char* iniFile) {
  char buffer[kSettingBufferSize];
  ReadSettingBuf(section, key, "", buffer, sizeof buffer, iniFile);
  int value = 0;
  return std::sscanf(buffer, "%d", &value) == 1 ? value : deflt;
}

BOOL WriteSettingInt(const char* section, const char* key, int value, const char* iniFile) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return WriteSetting(section, key, text, iniFile);
}

DWORD ReadSettingHex(const char* section, const char* key, DWORD deflt, const char* iniFile) {
  char buffer[kSettingBufferSize];
  ReadSettingBuf(section, key, "", buffer, sizeof buffer, iniFile);
  unsigned long value = 0;
  return std::sscanf(buffer, "%lx", &value) == 1 ? DWORD(value) : deflt;
}

BOOL WriteSettingHex(const char* section, const char* key, DWORD value, const char* iniFile) {
  char text[16];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return WriteSetting(section, key, text, iniFile);
}

BOOL ReadSettingRect(const char* section, const char* key, const RECT* deflt, RECT* out, const char* iniFile) {
  if (!out) return TRUE;
  char buffer[kSettingBufferSize];
  ReadSettingBuf(section, key, "", buffer, sizeof buffer, iniFile);
  int l = 0, t = 0, r = 0, b = 0;
  if (std::sscanf(buffer, "%d,%d,%d,%d", &l, &t, &r, &b) == 4) {
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    *out = RECT{l, t, r, b};
  } else if (deflt) {
    *out = *deflt;
  }
  return TRUE;
}

BOOL WriteSettingRect(const char* section, const char* key, const RECT* value, const char* iniFile) {
  if (!value) return FALSE;
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", int(value->left), int(value->top), int(value->right),
                int(value->bottom));
  return WriteSetting(section, key, text, iniFile);
}

// ---- registry layer under the program's root ----

BOOL ReadRegistrySetting(const char* section, const char* name, CString& out) {
  std::string path = SectionPath(section);
  if (ReadRegistryString(HKEY_CURRENT_USER, path.c_str(), name, out)) return TRUE;
  return ReadRegistryString(HKEY_LOCAL_MACHINE, path.c_str(), name, out);
}

BOOL ReadRegistrySettingBuf(const char* section, const char* name, char* buffer, UINT size) {
  CString text;
  if (!ReadRegistrySetting(section, name, text) || text.size() >= size) return FALSE;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return !text.empty();
}

BOOL WriteRegistrySetting(const char* section, const char* name, const char* text) {
  std::string path = SectionPath(section);
  // Deleting what is not there leaves the setting as asked: no failure.
  if (!name) {
    const LONG rc = RegDeleteTree(HKEY_CURRENT_USER, path.c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
  }
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return FALSE;
  }
  LONG rc = text ? RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 DWORD(std::strlen(text) + 1))
                 : RegDeleteValue(key, name);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS || (!text && rc == ERROR_FILE_NOT_FOUND);
}

BOOL WriteRegistrySettings(const std::vector<RegistrySettingWrite>& writes) {
  std::vector<RegValueWrite> values;
  values.reserve(writes.size());
  for (const RegistrySettingWrite& w : writes) {
    RegValueWrite v;
    v.subkey = SectionPath(w.section.c_str());
    v.name = w.name;
    v.remove = w.text == nullptr;
    if (w.text) v.data.assign(w.text, w.text + std::strlen(w.text) + 1);  // REG_SZ keeps its terminator
    values.push_back(std::move(v));
  }
  if (RegWriteValues(HKEY_CURRENT_USER, values) == ERROR_SUCCESS) return TRUE;
  NoteSettingsWriteFailure();
  return FALSE;
}

// ---- explicit keys ----

BOOL ReadRegistryString(HKEY root, const char* subkey, const char* name, CString& out) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  DWORD size = 0;
  out.clear();
  if (RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    std::vector<char> buffer(size + 1, 0);
    DWORD got = size;
    if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &got) ==
        ERROR_SUCCESS) {
      buffer[got < size ? got : size] = 0;
      out = buffer.data();
    }
  }
  RegCloseKey(key);
  return !out.empty();
}

BOOL WriteRegistryString(HKEY root, const char* subkey, const char* name, const char* text) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(root, subkey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  const char* value = text ? text : "";
  LONG rc = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(std::strlen(value) + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

BOOL ReadRegistryDWord(HKEY root, const char* subkey, const char* name, DWORD* out) {
  HKEY key = nullptr;
  if (!out || RegOpenKeyEx(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_DWORD) return FALSE;
  *out = value;
  return TRUE;
}

BOOL WriteRegistryDWord(HKEY root, const char* subkey, const char* name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(root, subkey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  LONG rc = RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

BOOL ReadRegistryHex(HKEY root, const char* subkey, const char* name, DWORD* out) {
  CString text;
  if (IsProfileRelative(subkey)) {
    if (!Q9_GetRegistryString(subkey + 1, name, &text, "", root == HKEY_CURRENT_USER ? 1 : 0)) return FALSE;
  } else if (!ReadRegistryString(root, subkey, name, text)) {
    return FALSE;
  }
  unsigned long value = 0;
  if (std::sscanf(text.c_str(), "%lx", &value) != 1) return FALSE;
  if (out) *out = DWORD(value);
  return TRUE;
}

BOOL WriteRegistryHex(HKEY root, const char* subkey, const char* name, DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  if (IsProfileRelative(subkey)) {
    Q9_WriteRegistryString(subkey + 1, name, text, root == HKEY_CURRENT_USER ? 1 : 0);
    return TRUE;
  }
  return WriteRegistryString(root, subkey, name, text);
}

// ---- shell type names ----

BOOL ReadClassesRootValue(CString& out, const char* subkey) {
  CString text;
  if (!ReadRegistryString(HKEY_CLASSES_ROOT, subkey, nullptr, text) || text.size() >= 256) return FALSE;
  out = text;
  return TRUE;
}

BOOL GetFolderTypeName(CString& out) {
  if (ReadClassesRootValue(out, "Folder")) return TRUE;
  CString desktop = DesktopTypeNameOfFolder();
  if (desktop.empty()) return FALSE;
  out = desktop;
  return TRUE;
}

BOOL GetFileTypeName(const CString& path, CString& out) {
  CString ext;
  if (!GetFileExtension(path, ext, FALSE)) {
    out = LoadResString(kIdsFile);
    return TRUE;
  }
  out = ext + " " + LoadResString(kIdsFile);
  CString cls;
  if (ReadRegistryString(HKEY_CLASSES_ROOT, ("." + ext).c_str(), nullptr, cls) && cls.size() <= 254) {
    CString name;
    if (ReadClassesRootValue(name, cls.c_str())) {
      out = name;
      return TRUE;
    }
  }
  CString desktop = DesktopTypeNameOfExtension(ext);
  if (!desktop.empty()) out = desktop;
  return TRUE;
}
