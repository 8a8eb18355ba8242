// The files that the data-disc and project seeds name: a folder of three files and a small disc image. The
// seeds name them in one folder (kFuzzSeedSources) that nothing makes; every fuzz target makes its own copy
// in its scratch folder (FuzzScratch.h) and reads its inputs with that name turned into its own, so targets
// running side by side, and other users, never share a folder.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "ImageFile.h"
#include "ImageIndexFormat.h"

// The folder the seeds name.
inline constexpr const char* kFuzzSeedSources = "/tmp/tessaro_fuzz_src";

// This process's copy of the files.
inline const std::string& FuzzSourceFolder() {
  static const std::string folder = FuzzScratch() + "/src";
  return folder;
}

inline bool WriteFuzzFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// a.txt, b.bin (5000 bytes), sub/c.txt and disc.q9d (one data track of two blocks) in folder.
inline bool MakeFuzzSources(const std::string& folder = FuzzSourceFolder()) {
  ::mkdir(folder.c_str(), 0700);
  ::mkdir((folder + "/sub").c_str(), 0700);
  bool ok = WriteFuzzFile(folder + "/a.txt", "text\n") && WriteFuzzFile(folder + "/b.bin", std::string(5000, 'b')) &&
            WriteFuzzFile(folder + "/sub/c.txt", "c");
  const std::string imagePath = folder + "/disc.q9d";
  ::unlink(imagePath.c_str());  // an image is only made new
  CImageFile image;
  ZEB_TRACKINFO track;
  InitTrackRecord(&track);
  track.wTrackMode = TM_CDROM;
  track.dwLength = 2;
  const std::vector<char> blocks(2 * 2048, 'd');
  ok = ok && image.Create(imagePath.c_str(), nullptr) && image.AddTrack(&track, 1) &&
       image.WriteSectors(1, 0, blocks.data(), DWORD(blocks.size())) && image.Finish();
  return ok;
}

// The bytes with every name inside the folder from turned into one inside the folder to: in text, and in the
// source records of an image index ("scSC"), whose lengths follow their paths.
inline std::string RebaseFuzzSources(const std::string& bytes, const std::string& from, const std::string& to) {
  auto rebase = [&](std::string text) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.size() < scsc::kHeaderBytes || scsc::Get32(b) != scsc::kMagic) return rebase(bytes);
  std::string out = bytes.substr(0, scsc::kHeaderBytes);
  size_t at = scsc::kHeaderBytes;
  while (at + scsc::kRecordHeadBytes <= bytes.size()) {
    const size_t length = scsc::Get16(b + at + scsc::kRecLength);
    if (length < scsc::kRecordHeadBytes || at + length > bytes.size()) break;
    std::string record = bytes.substr(at, length);
    if (scsc::Get16(b + at + scsc::kRecType) == scsc::kTypeSource) {
      std::string path = record.substr(scsc::kRecValue, length - scsc::kRecordHeadBytes);
      const std::string moved = rebase(path);
      if (moved != path && scsc::kRecordHeadBytes + moved.size() <= 0xFFFF) {
        record = record.substr(0, scsc::kRecValue) + moved + std::string(scsc::kRecordHeadBytes - scsc::kRecValue, '\0');
        scsc::Put16(reinterpret_cast<uint8_t*>(record.data()) + scsc::kRecLength, uint16_t(record.size()));
      }
    }
    out += record;
    at += length;
  }
  return out + bytes.substr(at);
}

// A fuzz input with the seeds' folder turned into this process's copy.
inline std::string WithFuzzSources(const uint8_t* data, size_t size) {
  return RebaseFuzzSources(std::string(reinterpret_cast<const char*>(data), size), kFuzzSeedSources,
                           FuzzSourceFolder());
}
