// libFuzzer target: any bytes as an INI file, read as the settings and project code read it (section and
// key lists, values into small and large buffers, whole sections), then edited once. A file is kept byte
// for byte by a parse and its text.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "IniDocument.h"
#include "inifile.h"

namespace {

// Zero-separated names of a list answer.
std::vector<std::string> Names(const char* list, DWORD length) {
  std::vector<std::string> names;
  for (DWORD at = 0; at < length && list[at];) {
    names.emplace_back(list + at);
    at += DWORD(names.back().size()) + 1;
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (ini::IniDocument::Parse(bytes).Serialize() != bytes) __builtin_trap();  // an edit changes only its lines

  static const std::string path = FuzzScratch() + "/input.ini";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  static std::vector<char> big(65536), small(8);
  const DWORD sectionsLength = GetPrivateProfileString(nullptr, nullptr, "", big.data(), DWORD(big.size()), path.c_str());
  std::vector<std::string> sections = Names(big.data(), sectionsLength);
  if (sections.size() > 8) sections.resize(8);
  for (const std::string& section : sections) {
    const DWORD keysLength =
        GetPrivateProfileString(section.c_str(), nullptr, "", big.data(), DWORD(big.size()), path.c_str());
    std::vector<std::string> keys = Names(big.data(), keysLength);
    if (keys.size() > 16) keys.resize(16);
    for (const std::string& key : keys) {
      GetPrivateProfileString(section.c_str(), key.c_str(), "x", big.data(), DWORD(big.size()), path.c_str());
      GetPrivateProfileString(section.c_str(), key.c_str(), "x", small.data(), DWORD(small.size()), path.c_str());
      GetPrivateProfileInt(section.c_str(), key.c_str(), 7, path.c_str());
    }
    GetPrivateProfileSection(section.c_str(), small.data(), DWORD(small.size()), path.c_str());
    GetPrivateProfileSection(section.c_str(), big.data(), DWORD(big.size()), path.c_str());
  }
  const char* section = sections.empty() ? "New" : sections.front().c_str();
  WritePrivateProfileString(section, "Fuzz Key", "a value", path.c_str());
  WritePrivateProfileString(section, "Fuzz Key", nullptr, path.c_str());
  return 0;
}
