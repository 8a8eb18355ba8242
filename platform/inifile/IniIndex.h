// Lookups in an INI document for a reader that asks many: the document is read once, then each section
// and key is found by its name without regard to (ASCII) case. The answers are those of IniDocument's Find
// and KeyNames (first of duplicate sections or keys wins), in time that does not grow with the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "IniDocument.h"

namespace ini {

class IniIndex {
 public:
  explicit IniIndex(const IniDocument& doc);

  // The trimmed value (quotes kept) of the first key of that name in the first section of that name.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // Key names of the first section of that name, each once, in file order; null when there is none.
  const std::vector<std::string>* KeyNames(std::string_view section) const;

 private:
  struct Section {
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::string> values;  // by folded key name
  };
  const Section* Find(std::string_view section) const;
  std::unordered_map<std::string, Section> sections_;  // by folded section name
};

}  // namespace ini
