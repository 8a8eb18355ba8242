// q9dtrack IMAGE.q9d TRACK OUT: writes the user data of a data track of a disc image (2048 bytes a block)
// to OUT, so outside tools (isoinfo, osirrox) can read it.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ImageFile.h"

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "q9dtrack: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: q9dtrack IMAGE.q9d TRACK OUT\n");
    return 2;
  }
  const int track = std::atoi(argv[2]);
  CImageFile image;
  if (!image.Open(argv[1])) return Fail("cannot open the image");
  int tracks = 0;
  if (!image.GetDiscInfo(&tracks, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) return Fail("no disc information");
  if (track < 1 || track > tracks) return Fail("no such track");
  int start = 0, end = 0;
  WORD trackMode = 0;
  if (!image.GetTrackInfo(track, &start, &end, nullptr, &trackMode, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, 0))
    return Fail("no track information");
  if (trackMode == TM_CDDA) return Fail("an audio track has no data blocks");
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) return Fail("cannot create the output file");
  constexpr DWORD kBlocksPerCall = 256;
  std::vector<unsigned char> buffer(kBlocksPerCall * 2048);
  const DWORD blocks = DWORD(end - start);
  for (DWORD at = 0; at < blocks; at += kBlocksPerCall) {
    const DWORD n = std::min(kBlocksPerCall, blocks - at);
    if (!image.ReadSectors(track, at, buffer.data(), n * 2048) || std::fwrite(buffer.data(), 2048, n, out) != n) {
      std::fclose(out);
      std::remove(argv[3]);
      return Fail("cannot read the track");
    }
  }
  if (std::fclose(out) != 0) return Fail("cannot write the output file");
  std::printf("track %d: %u blocks\n", track, blocks);
  return 0;
}
