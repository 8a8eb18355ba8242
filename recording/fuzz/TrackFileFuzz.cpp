// libFuzzer target: any bytes as a track file (WAVE, ISO image or raw sectors) through the probe the
// track image job runs on a file it is given, and through the WAVE chunk walk.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzScratch.h"
#include "TrackFileProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzScratch() + "/input.wav";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  DWORD rate = 0, offset = 0;
  BOOL not8Bit = FALSE, stereo = FALSE;
  const DWORD frames = ParseWaveFile(path.c_str(), &rate, &not8Bit, &stereo, &offset);
  if (frames && offset > size) __builtin_trap();  // the sound data starts inside the file
  WORD trackMode = 0, dataMode = 0;
  DWORD start = 0, blocks = 0, dataOffset = 0, sampleFrames = 0;
  BOOL isWave = FALSE;
  ProbeTrackFile(path.c_str(), &trackMode, &dataMode, &start, &blocks, &dataOffset, &isWave, &sampleFrames);
  return 0;
}
