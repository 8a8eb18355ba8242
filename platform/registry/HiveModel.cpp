#include "HiveModel.h"

#include <algorithm>

namespace registry {

namespace {
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = Fold(c);
  return folded;
}

HiveKey* HiveKey::FindSubkey(std::string_view child) const {
  auto it = subkeyAt_.find(FoldName(child));
  return it == subkeyAt_.end() ? nullptr : subkeys[it->second].get();
}

HiveKey* HiveKey::AddSubkey(std::string_view child) {
  if (HiveKey* k = FindSubkey(child)) return k;
  subkeys.push_back(std::make_unique<HiveKey>());
  subkeys.back()->name = std::string(child);
  subkeyAt_.emplace(FoldName(child), subkeys.size() - 1);
  return subkeys.back().get();
}

bool HiveKey::RemoveSubkey(std::string_view child) {
  auto it = subkeyAt_.find(FoldName(child));
  if (it == subkeyAt_.end()) return false;
  subkeys.erase(subkeys.begin() + std::ptrdiff_t(it->second));
  ReindexSubkeys();
  return true;
}

const HiveValue* HiveKey::FindValue(std::string_view value) const {
  auto it = valueAt_.find(FoldName(value));
  return it == valueAt_.end() ? nullptr : &values[it->second];
}

HiveValue* HiveKey::FindValue(std::string_view value) {
  auto it = valueAt_.find(FoldName(value));
  return it == valueAt_.end() ? nullptr : &values[it->second];
}

void HiveKey::SetValue(std::string_view value, DWORD type, std::vector<BYTE> data) {
  HiveValue* v = FindValue(value);
  if (!v) {
    values.push_back(HiveValue{std::string(value), type, {}});
    valueAt_.emplace(FoldName(value), values.size() - 1);
    v = &values.back();
  }
  v->type = type;
  v->data = std::move(data);
}

bool HiveKey::RemoveValue(std::string_view value) {
  auto it = valueAt_.find(FoldName(value));
  if (it == valueAt_.end()) return false;
  values.erase(values.begin() + std::ptrdiff_t(it->second));
  ReindexValues();
  return true;
}

void HiveKey::Clear() {
  subkeys.clear();
  values.clear();
  subkeyAt_.clear();
  valueAt_.clear();
}

void HiveKey::ReindexSubkeys() {
  subkeyAt_.clear();
  for (size_t i = 0; i < subkeys.size(); ++i) subkeyAt_.emplace(FoldName(subkeys[i]->name), i);
}

void HiveKey::ReindexValues() {
  valueAt_.clear();
  for (size_t i = 0; i < values.size(); ++i) valueAt_.emplace(FoldName(values[i].name), i);
}

std::unique_ptr<HiveKey> HiveKey::Clone() const {
  auto copy = std::make_unique<HiveKey>();
  copy->name = name;
  copy->values = values;
  copy->valueAt_ = valueAt_;
  for (const auto& k : subkeys) copy->subkeys.push_back(k->Clone());
  copy->subkeyAt_ = subkeyAt_;
  return copy;
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string JoinKeyPath(const std::string& base, std::string_view sub) {
  std::string out;
  for (const auto& part : SplitKeyPath(base)) out += (out.empty() ? "" : "\\") + part;
  for (const auto& part : SplitKeyPath(sub)) out += (out.empty() ? "" : "\\") + part;
  return out;
}

HiveKey* FindKey(const HiveKey& root, std::string_view path) {
  const HiveKey* key = &root;
  for (const auto& part : SplitKeyPath(path)) {
    key = key->FindSubkey(part);
    if (!key) return nullptr;
  }
  return const_cast<HiveKey*>(key);
}

HiveKey* CreateKey(HiveKey& root, std::string_view path, bool* created) {
  HiveKey* key = &root;
  bool fresh = false;
  for (const auto& part : SplitKeyPath(path)) {
    HiveKey* next = key->FindSubkey(part);
    fresh = next == nullptr;
    key = fresh ? key->AddSubkey(part) : next;
  }
  if (created) *created = fresh;
  return key;
}

}  // namespace registry
