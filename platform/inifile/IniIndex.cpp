#include "IniIndex.h"

namespace ini {

namespace {

std::string Folded(std::string_view name) {
  std::string folded(Trim(name));
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return folded;
}

}  // namespace

IniIndex::IniIndex(const IniDocument& doc) {
  Section* current = nullptr;
  for (const Line& line : doc.Lines()) {
    LineInfo info = Classify(line.text);
    if (info.kind == LineKind::Section) {
      const auto [at, added] = sections_.try_emplace(Folded(info.name));
      current = added ? &at->second : nullptr;  // the keys of a repeated section are never found
    } else if (info.kind == LineKind::Key && current) {
      if (current->values.try_emplace(Folded(info.name), std::move(info.value)).second)
        current->keys.push_back(std::move(info.name));
    }
  }
}

const IniIndex::Section* IniIndex::Find(std::string_view section) const {
  const auto at = sections_.find(Folded(section));
  return at == sections_.end() ? nullptr : &at->second;
}

std::optional<std::string> IniIndex::Find(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  if (!s) return std::nullopt;
  const auto at = s->values.find(Folded(key));
  if (at == s->values.end()) return std::nullopt;
  return at->second;
}

const std::vector<std::string>* IniIndex::KeyNames(std::string_view section) const {
  const Section* s = Find(section);
  return s ? &s->keys : nullptr;
}

}  // namespace ini
