// Shared helpers of the disc image tests: track records, CD-Text lead-in data, files.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ImageFile.h"
#include "TestEnv.h"
#include "cdtext.h"

namespace imgtest {

// The names in a folder, sorted (without "." and "..").
inline std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline ZEB_TRACKINFO Track(WORD trackMode, WORD dataMode, DWORD length, DWORD flags = 0) {
  ZEB_TRACKINFO t;
  InitTrackRecord(&t);
  t.wTrackMode = trackMode;
  t.wDataMode = dataMode;
  t.dwLength = length;
  t.dwFlags = flags;
  return t;
}

// Lead-in R-W data of one English block holding a disc title and track titles (and a performer).
inline std::vector<uint8_t> LeadInData(const std::vector<std::string>& titles, const std::string& performer = "",
                                       uint8_t language = cdtext::language::kEnglish) {
  cdtext::Block block;
  block.language = language;
  block.firstTrack = 1;
  block.lastTrack = uint8_t(titles.size() > 1 ? titles.size() - 1 : 1);
  for (size_t i = 0; i < titles.size(); ++i) block.SetText(cdtext::kTitle, uint8_t(i), titles[i]);
  if (!performer.empty()) block.SetText(cdtext::kPerformer, 0, performer);
  std::vector<uint8_t> packs;
  if (cdtext::BuildPacks({block}, packs) != cdtext::BuildError::kNone) return {};
  return cdtext::PacksToSubchannel(packs.data(), packs.size());
}

inline std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> out(bytes);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13; x ^= x >> 17; x ^= x << 5;
    b = uint8_t(x);
  }
  return out;
}

inline std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace imgtest
