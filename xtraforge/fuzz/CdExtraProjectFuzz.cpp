// libFuzzer target: any bytes as the Enhanced CD project file, read as a build reads it: the album, every
// track section, the pictures and the languages.
#include <cstdint>
#include <string>

#include "CdExtraProject.h"
#include "FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzScratch() + "/project.ini";
  if (!WriteFuzzInput(path, data, size)) return 0;
  xtra::CCdExtraProject project(path, FuzzScratch() + "/image.bin", 0);
  if (!project.ReadGlobal()) return 0;
  for (int i = 1; i <= project.trackCount && i <= xtra::kMaxTracks; ++i)
    if (project.ReadTrack(i) != 0) break;
  if (project.CollectPictures() != 0 || project.CollectLanguages() != 0) return 0;
  for (const xtra::CLanguageEntry& language : project.languages) project.Field(1, language.name);
  project.ComputedSessionStart();
  return 0;
}
