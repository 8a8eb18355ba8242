#include "registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_set>

#include "HiveStore.h"
#include "proc.h"

struct RegKeyHandle {
  HKEY root;         // one of the predefined roots
  std::string path;  // below the root, backslash separated
};

namespace registry {

namespace {

std::mutex g_handleMutex;
std::set<const RegKeyHandle*> g_handles;

bool IsRoot(HKEY key) {
  return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT;
}

// The root and path a handle stands for; false for an unknown handle.
bool Resolve(HKEY key, HKEY& root, std::string& path) {
  if (IsRoot(key)) {
    root = key;
    path.clear();
    return true;
  }
  std::lock_guard lock(g_handleMutex);
  if (!g_handles.count(key)) return false;
  root = key->root;
  path = key->path;
  return true;
}

HKEY NewHandle(HKEY root, std::string path) {
  auto* handle = new RegKeyHandle{root, std::move(path)};
  std::lock_guard lock(g_handleMutex);
  g_handles.insert(handle);
  return handle;
}

std::string EnvPath(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

// The user's hives; empty when the user has no home folder (then nothing is kept: never a shared folder).
std::string UserFolder() {
  const std::string base = UserConfigBase();
  return base.empty() ? base : base + "/varnu/tessaro";
}

std::string MachineFolder() {
  std::string base;
  if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
    std::string first(dirs, std::strcspn(dirs, ":"));
    if (!first.empty() && first[0] == '/') base = first;
  }
  if (base.empty()) base = "/etc/xdg";
  return base + "/varnu/tessaro";
}

// The hive files a root reads from, in order of precedence.
std::vector<std::string> ReadPaths(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return {MachineFolder() + "/HKEY_LOCAL_MACHINE.hive"};
  std::vector<std::string> paths;
  const std::string user = UserFolder();
  if (root == HKEY_CURRENT_USER) {
    if (!user.empty()) paths.push_back(user + "/HKEY_CURRENT_USER.hive");
    return paths;
  }
  if (!user.empty()) paths.push_back(user + "/HKEY_CLASSES_ROOT.hive");
  paths.push_back(MachineFolder() + "/HKEY_CLASSES_ROOT.hive");
  return paths;
}

// The hive file a root writes to; empty for the read-only machine hive and without a user folder.
std::string WritePath(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return "";
  const std::string user = UserFolder();
  if (user.empty()) return "";
  return user + (root == HKEY_CURRENT_USER ? "/HKEY_CURRENT_USER.hive" : "/HKEY_CLASSES_ROOT.hive");
}

// The trees a root reads from, loaded once for one call.
struct View {
  std::vector<std::shared_ptr<const HiveKey>> trees;

  explicit View(HKEY root) {
    for (const auto& path : ReadPaths(root)) trees.push_back(LoadHive(path));
  }

  bool Exists(const std::string& path) const {
    return std::any_of(trees.begin(), trees.end(), [&](const auto& t) { return FindKey(*t, path) != nullptr; });
  }

  const HiveValue* FindValueAt(const std::string& path, std::string_view name) const {
    for (const auto& t : trees)
      if (const HiveKey* key = FindKey(*t, path))
        if (const HiveValue* v = key->FindValue(name)) return v;
    return nullptr;
  }

  std::vector<std::string> SubkeyNames(const std::string& path) const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const auto& t : trees)
      if (const HiveKey* key = FindKey(*t, path))
        for (const auto& sub : key->subkeys)
          if (seen.insert(FoldName(sub->name)).second) names.push_back(sub->name);
    return names;
  }

  std::vector<const HiveValue*> Values(const std::string& path) const {
    std::vector<const HiveValue*> values;
    std::unordered_set<std::string> seen;
    for (const auto& t : trees)
      if (const HiveKey* key = FindKey(*t, path))
        for (const auto& v : key->values)
          if (seen.insert(FoldName(v.name)).second) values.push_back(&v);
    return values;
  }
};

std::string Name(const char* text) { return text ? std::string(text) : std::string(); }

// Copies a name into a Win32-style character buffer.
LONG CopyName(const std::string& name, char* buffer, DWORD* cch) {
  if (!buffer || !cch) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *cch) {
    *cch = DWORD(name.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *cch = DWORD(name.size());
  return ERROR_SUCCESS;
}

// Copies value data; data may be null to ask for the size only.
LONG CopyData(const HiveValue& v, DWORD* type, BYTE* data, DWORD* cbData) {
  if (type) *type = v.type;
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  if (!cbData) return ERROR_SUCCESS;
  LONG result = ERROR_SUCCESS;
  if (data) {
    if (v.data.size() > *cbData)
      result = ERROR_MORE_DATA;
    else if (!v.data.empty())
      std::memcpy(data, v.data.data(), v.data.size());
  }
  *cbData = DWORD(v.data.size());
  return result;
}

// Runs a write on the hive of key's root. The edit gets the tree and the full path of the key.
LONG Edit(HKEY key, const std::function<LONG(HiveKey& root, const std::string& path, bool* changed)>& edit) {
  HKEY root;
  std::string path;
  if (!Resolve(key, root, path)) return ERROR_INVALID_HANDLE;
  std::string file = WritePath(root);
  if (file.empty()) return ERROR_ACCESS_DENIED;
  return UpdateHive(UserConfigBase(), file, [&](HiveKey& tree, bool* changed) { return edit(tree, path, changed); });
}

// The parent path and last name of a key path; false for the root itself.
bool SplitLast(const std::string& path, std::string& parent, std::string& last) {
  auto parts = SplitKeyPath(path);
  if (parts.empty()) return false;
  last = parts.back();
  parts.pop_back();
  parent.clear();
  for (const auto& p : parts) parent += (parent.empty() ? "" : "\\") + p;
  return true;
}

}  // namespace

bool KeyExists(HKEY root, const std::string& subkey) {
  HKEY base;
  std::string path;
  if (!Resolve(root, base, path)) return false;
  return View(base).Exists(JoinKeyPath(path, subkey));
}

bool ReadValue(HKEY root, const std::string& subkey, const std::string& name, Value& out) {
  HKEY base;
  std::string path;
  if (!Resolve(root, base, path)) return false;
  View view(base);
  const HiveValue* v = view.FindValueAt(JoinKeyPath(path, subkey), name);
  if (!v) return false;
  out.type = v->type;
  out.data = v->data;
  return true;
}

bool WriteValue(HKEY root, const std::string& subkey, const std::string& name, const Value& value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(root, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG result = RegSetValueEx(key, name.c_str(), 0, value.type, value.data.data(), DWORD(value.data.size()));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

std::vector<std::string> SubkeyNames(HKEY root, const std::string& subkey) {
  HKEY base;
  std::string path;
  if (!Resolve(root, base, path)) return {};
  return View(base).SubkeyNames(JoinKeyPath(path, subkey));
}

std::vector<std::string> ValueNames(HKEY root, const std::string& subkey) {
  HKEY base;
  std::string path;
  if (!Resolve(root, base, path)) return {};
  View view(base);
  std::vector<std::string> names;
  for (const HiveValue* v : view.Values(JoinKeyPath(path, subkey))) names.push_back(v->name);
  return names;
}

std::string UserConfigBase() {
  std::string base = EnvPath("XDG_CONFIG_HOME");
  if (base.empty()) {
    std::string home = proc::HomeFolder();
    if (home.empty()) return "";
    base = home + (home.back() == '/' ? "" : "/") + ".config";
  }
  return base;
}

std::string HiveFolder(HKEY root) {
  HKEY base;
  std::string path;
  if (!Resolve(root, base, path)) return "";
  return base == HKEY_LOCAL_MACHINE ? MachineFolder() : UserFolder();
}

}  // namespace registry

using namespace registry;

LONG RegOpenKeyEx(HKEY key, const char* subkey, DWORD, REGSAM, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  HKEY root;
  std::string path;
  if (!Resolve(key, root, path)) return ERROR_INVALID_HANDLE;
  std::string full = JoinKeyPath(path, Name(subkey));
  if (!View(root).Exists(full)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(root, full);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, const char* subkey, DWORD, const char*, DWORD, REGSAM, void*, HKEY* result,
                    DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  HKEY root;
  std::string path;
  if (!Resolve(key, root, path)) return ERROR_INVALID_HANDLE;
  if (root == HKEY_LOCAL_MACHINE) return ERROR_ACCESS_DENIED;
  std::string full = JoinKeyPath(path, Name(subkey));
  if (SplitKeyPath(full).size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
  bool existed = View(root).Exists(full);
  if (!full.empty() && !existed) {
    const std::string file = WritePath(root);
    if (file.empty()) return ERROR_ACCESS_DENIED;
    LONG rc = UpdateHive(UserConfigBase(), file, [&](HiveKey& tree, bool* changed) {
      CreateKey(tree, full, changed);
      return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = NewHandle(root, full);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (IsRoot(key)) return ERROR_SUCCESS;
  {
    std::lock_guard lock(g_handleMutex);
    if (!g_handles.erase(key)) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* cbData) {
  HKEY root;
  std::string path;
  if (!Resolve(key, root, path)) return ERROR_INVALID_HANDLE;
  View view(root);
  const HiveValue* v = view.FindValueAt(path, Name(name));
  if (!v) return ERROR_FILE_NOT_FOUND;
  return CopyData(*v, type, data, cbData);
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
  if (!data && cbData) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> bytes(data, data + cbData);
  // A class key that only the machine has gets its user copy on the first write.
  HKEY root;
  std::string keyPath;
  bool machineClass = Resolve(key, root, keyPath) && root == HKEY_CLASSES_ROOT && View(root).Exists(keyPath);
  return Edit(key, [&](HiveKey& tree, const std::string& path, bool* changed) {
    HiveKey* k = FindKey(tree, path);
    if (!k && machineClass) k = CreateKey(tree, path, nullptr);
    if (!k) return LONG(ERROR_KEY_DELETED);
    const HiveValue* old = k->FindValue(Name(name));
    if (old && old->type == type && old->data == bytes) return LONG(ERROR_SUCCESS);
    k->SetValue(Name(name), type, bytes);
    *changed = true;
    return LONG(ERROR_SUCCESS);
  });
}

LONG RegWriteValues(HKEY key, const std::vector<RegValueWrite>& writes) {
  HKEY root;
  std::string base;
  if (!Resolve(key, root, base)) return ERROR_INVALID_HANDLE;
  if (root == HKEY_LOCAL_MACHINE) return ERROR_ACCESS_DENIED;
  for (const RegValueWrite& w : writes)
    if (SplitKeyPath(JoinKeyPath(base, w.subkey)).size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
  return Edit(key, [&](HiveKey& tree, const std::string& path, bool* changed) {
    for (const RegValueWrite& w : writes) {
      const std::string full = JoinKeyPath(path, w.subkey);
      if (w.remove) {
        if (HiveKey* k = FindKey(tree, full); k && k->RemoveValue(w.name)) *changed = true;
        continue;
      }
      bool created = false;
      HiveKey* k = CreateKey(tree, full, &created);
      const HiveValue* old = k->FindValue(w.name);
      if (!created && old && old->type == w.type && old->data == w.data) continue;
      k->SetValue(w.name, w.type, w.data);
      *changed = true;
    }
    return LONG(ERROR_SUCCESS);
  });
}

LONG RegDeleteValue(HKEY key, const char* name) {
  return Edit(key, [&](HiveKey& tree, const std::string& path, bool* changed) {
    HiveKey* k = FindKey(tree, path);
    if (!k) return LONG(ERROR_KEY_DELETED);
    if (!k->RemoveValue(Name(name))) return LONG(ERROR_FILE_NOT_FOUND);
    *changed = true;
    return LONG(ERROR_SUCCESS);
  });
}

namespace {

enum class DeleteMode { NoSubkeys, Tree, OnlyEmpty };

LONG DeleteKey(HKEY key, const char* subkey, DeleteMode mode) {
  return Edit(key, [&](HiveKey& tree, const std::string& path, bool* changed) {
    std::string full = JoinKeyPath(path, Name(subkey));
    HiveKey* k = FindKey(tree, full);
    if (!k) return LONG(ERROR_FILE_NOT_FOUND);
    if (mode == DeleteMode::Tree && SplitKeyPath(Name(subkey)).empty()) {
      // Everything below the key goes; the key stays.
      *changed = !k->subkeys.empty() || !k->values.empty();
      k->Clear();
      return LONG(ERROR_SUCCESS);
    }
    std::string parentPath, last;
    if (!SplitLast(full, parentPath, last)) return LONG(ERROR_ACCESS_DENIED);  // a root stays
    if (mode == DeleteMode::NoSubkeys && !k->subkeys.empty()) return LONG(ERROR_ACCESS_DENIED);
    if (mode == DeleteMode::OnlyEmpty && (!k->subkeys.empty() || !k->values.empty()))
      return LONG(ERROR_KEY_HAS_CHILDREN);
    FindKey(tree, parentPath)->RemoveSubkey(last);
    *changed = true;
    return LONG(ERROR_SUCCESS);
  });
}

}  // namespace

LONG RegDeleteKey(HKEY key, const char* subkey) { return DeleteKey(key, subkey, DeleteMode::NoSubkeys); }
LONG RegDeleteTree(HKEY key, const char* subkey) { return DeleteKey(key, subkey, DeleteMode::Tree); }
LONG SHDeleteEmptyKey(HKEY key, const char* subkey) { return DeleteKey(key, subkey, DeleteMode::OnlyEmpty); }

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD*, char* cls, DWORD* cchClass,
                  FILETIME* lastWrite) {
  HKEY root;
  std::string path;
  if (!Resolve(key, root, path)) return ERROR_INVALID_HANDLE;
  View view(root);
  if (!view.Exists(path)) return ERROR_KEY_DELETED;
  auto names = view.SubkeyNames(path);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  LONG rc = CopyName(names[index], name, cchName);
  if (rc != ERROR_SUCCESS) return rc;
  if (cls && cchClass && *cchClass > 0) cls[0] = 0;
  if (cchClass) *cchClass = 0;
  if (lastWrite) *lastWrite = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* cchName, DWORD*, DWORD* type, BYTE* data,
                  DWORD* cbData) {
  HKEY root;
  std::string path;
  if (!Resolve(key, root, path)) return ERROR_INVALID_HANDLE;
  View view(root);
  if (!view.Exists(path)) return ERROR_KEY_DELETED;
  auto values = view.Values(path);
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const HiveValue& v = *values[index];
  if (!name || !cchName) return ERROR_INVALID_PARAMETER;
  bool nameFits = v.name.size() + 1 <= *cchName;
  bool dataFits = !data || !cbData || v.data.size() <= *cbData;
  if (!nameFits || !dataFits) {
    *cchName = DWORD(v.name.size());
    if (cbData) *cbData = DWORD(v.data.size());
    if (type) *type = v.type;
    return ERROR_MORE_DATA;
  }
  CopyName(v.name, name, cchName);
  return CopyData(v, type, data, cbData);
}

LONG RegQueryInfoKey(HKEY key, DWORD* subKeys, DWORD* values) {
  HKEY root;
  std::string path;
  if (!Resolve(key, root, path)) return ERROR_INVALID_HANDLE;
  View view(root);
  if (!view.Exists(path)) return ERROR_KEY_DELETED;
  if (subKeys) *subKeys = DWORD(view.SubkeyNames(path).size());
  if (values) *values = DWORD(view.Values(path).size());
  return ERROR_SUCCESS;
}
