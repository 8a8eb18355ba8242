// The hive file: UTF-8 text, one record a line, every name and datum quoted with \\, \" and \xHH escapes
// so that any byte survives unchanged:
//
//   tessaro-registry-hive 1
//   key "Software\\Varnu\\Tessaro"
//   value "Language" 1 "en\x00"
//   value "" 4 "\x01\x00\x00\x00"
//   end
//
// A key line names the full path of a key whose parent came before it; value lines belong to the key
// line above them (before any key line: to the root). The first line marks the file as ours and gives
// the format version; the "end" line shows it is whole.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "HiveModel.h"

namespace registry {

inline constexpr std::string_view kHiveMagic = "tessaro-registry-hive";
inline constexpr int kHiveVersion = 1;

std::string SerializeHive(const HiveKey& root);
// Null when the text is not a whole hive file of our format and version.
std::unique_ptr<HiveKey> ParseHive(std::string_view text);

}  // namespace registry
