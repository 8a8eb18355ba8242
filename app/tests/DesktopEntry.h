// Reads one key of a desktop entry's main group ("[Desktop Entry]"); empty when it is missing.
#pragma once

#include <fstream>
#include <string>

inline std::string DesktopEntryValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  bool mainGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      mainGroup = line == "[Desktop Entry]";
    } else if (mainGroup && line.compare(0, key.size() + 1, key + "=") == 0) {
      return line.substr(key.size() + 1);
    }
  }
  return {};
}
