// The files that the data-disc and project seeds name, made the same way by the seed maker and by the
// fuzz targets that read those seeds, so that the names in the seeds lead somewhere: a folder of three
// files and a small disc image.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ImageFile.h"

inline constexpr const char* kFuzzSourceFolder = "/tmp/tessaro_fuzz_src";
inline constexpr const char* kFuzzSourceImage = "/tmp/tessaro_fuzz_src/disc.q9d";

inline bool WriteFuzzFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// a.txt, b.bin (5000 bytes), sub/c.txt and disc.q9d (one data track of two blocks).
inline bool MakeFuzzSources() {
  const std::string dir = kFuzzSourceFolder;
  ::mkdir(dir.c_str(), 0755);
  ::mkdir((dir + "/sub").c_str(), 0755);
  bool ok = WriteFuzzFile(dir + "/a.txt", "text\n") && WriteFuzzFile(dir + "/b.bin", std::string(5000, 'b')) &&
            WriteFuzzFile(dir + "/sub/c.txt", "c");
  ::unlink(kFuzzSourceImage);  // an image is only made new
  CImageFile image;
  ZEB_TRACKINFO track;
  InitTrackRecord(&track);
  track.wTrackMode = TM_CDROM;
  track.dwLength = 2;
  const std::vector<char> blocks(2 * 2048, 'd');
  ok = ok && image.Create(kFuzzSourceImage, nullptr) && image.AddTrack(&track, 1) &&
       image.WriteSectors(1, 0, blocks.data(), DWORD(blocks.size())) && image.Finish();
  return ok;
}
