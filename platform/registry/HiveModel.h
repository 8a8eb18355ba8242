// In-memory form of one registry hive: a tree of keys, each with its values and subkeys kept in the
// order they were created. Names are compared without regard to (ASCII) case and keep their case.
// Each key indexes its subkeys and values by folded name, so lookups do not grow with the number of
// siblings; the lists are read freely but changed only through the members below.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wintypes.h"

namespace registry {

struct HiveValue {
  std::string name;  // empty: the key's default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct HiveKey {
  std::string name;
  std::vector<HiveValue> values;
  std::vector<std::unique_ptr<HiveKey>> subkeys;

  HiveKey* FindSubkey(std::string_view child) const;
  HiveKey* AddSubkey(std::string_view child);  // the existing one, or a new one at the end
  bool RemoveSubkey(std::string_view child);
  const HiveValue* FindValue(std::string_view value) const;
  HiveValue* FindValue(std::string_view value);
  void SetValue(std::string_view value, DWORD type, std::vector<BYTE> data);
  bool RemoveValue(std::string_view value);
  void Clear();  // every subkey and value goes
  std::unique_ptr<HiveKey> Clone() const;

 private:
  void ReindexSubkeys();
  void ReindexValues();
  std::unordered_map<std::string, size_t> subkeyAt_;  // folded name -> index in subkeys
  std::unordered_map<std::string, size_t> valueAt_;   // folded name -> index in values
};

// The name in the form the indexes use (ASCII letters in lower case).
std::string FoldName(std::string_view name);

bool NamesEqual(std::string_view a, std::string_view b);

// Keys nest at most this deep; deeper paths are refused.
inline constexpr size_t kMaxKeyDepth = 512;

// Splits a backslash path into its parts; empty parts (doubled or outer backslashes) are dropped.
std::vector<std::string> SplitKeyPath(std::string_view path);
std::string JoinKeyPath(const std::string& base, std::string_view sub);

// Walks from root along path; null when some part is missing.
HiveKey* FindKey(const HiveKey& root, std::string_view path);
// Walks and creates the missing parts. *created tells whether the last part was new.
HiveKey* CreateKey(HiveKey& root, std::string_view path, bool* created);

}  // namespace registry
