// libFuzzer target: any bytes as a ".q9d" file through Open, the track reads, the lead-in and the
// chunk walk. Run: imagefile_fuzz -max_total_time=60 -max_len=200000
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzScratch() + "/input.q9d";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  CImageFile image;
  if (!image.Open(path.c_str())) return 0;
  int tracks = 0;
  image.GetDiscInfo(&tracks, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::vector<uint8_t> buffer(2 * 2448);
  for (int n = 0; n <= tracks && n <= 99; ++n) {
    int positions[8];
    int count = 0;
    char title[64];
    image.GetTrackInfo(n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                       positions, nullptr, title, sizeof(title), 8);
    image.ReadSectors(n, 0, buffer.data(), DWORD(buffer.size()));
  }
  int blocks = 0;
  if (image.BeginLeadIn(10, 1, &blocks, FALSE)) image.EndLeadIn();
  char chunk[8];
  image.ReadChunk(q9d::kZebdFourCC, 0, chunk, 8);
  image.ReadChunk(q9d::MakeFourCC('N', 'O', 'N', 'E'), 0, chunk, 1);
  return 0;
}
