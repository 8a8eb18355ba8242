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

HiveKey* HiveKey::FindSubkey(std::string_view child) const {
  for (const auto& k : subkeys)
    if (NamesEqual(k->name, child)) return k.get();
  return nullptr;
}

HiveKey* HiveKey::AddSubkey(std::string_view child) {
  if (HiveKey* k = FindSubkey(child)) return k;
  subkeys.push_back(std::make_unique<HiveKey>());
  subkeys.back()->name = std::string(child);
  return subkeys.back().get();
}

bool HiveKey::RemoveSubkey(std::string_view child) {
  auto it = std::find_if(subkeys.begin(), subkeys.end(),
                         [&](const auto& k) { return NamesEqual(k->name, child); });
  if (it == subkeys.end()) return false;
  subkeys.erase(it);
  return true;
}

const HiveValue* HiveKey::FindValue(std::string_view value) const {
  for (const auto& v : values)
    if (NamesEqual(v.name, value)) return &v;
  return nullptr;
}

HiveValue* HiveKey::FindValue(std::string_view value) {
  for (auto& v : values)
    if (NamesEqual(v.name, value)) return &v;
  return nullptr;
}

void HiveKey::SetValue(std::string_view value, DWORD type, std::vector<BYTE> data) {
  HiveValue* v = FindValue(value);
  if (!v) {
    values.push_back(HiveValue{std::string(value), type, {}});
    v = &values.back();
  }
  v->type = type;
  v->data = std::move(data);
}

bool HiveKey::RemoveValue(std::string_view value) {
  auto it = std::find_if(values.begin(), values.end(),
                         [&](const HiveValue& v) { return NamesEqual(v.name, value); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

std::unique_ptr<HiveKey> HiveKey::Clone() const {
  auto copy = std::make_unique<HiveKey>();
  copy->name = name;
  copy->values = values;
  for (const auto& k : subkeys) copy->subkeys.push_back(k->Clone());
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
