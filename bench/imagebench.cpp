// imagebench ISO_FILE OUT.q9d: writes a disc image holding one data track made from the ISO image, with
// a CD-Text title, reads the track back, compares it with the ISO image and prints MB/s both ways.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ImageFile.h"
#include "cdtext.h"

namespace {

constexpr size_t kBlock = 2048;
constexpr size_t kBlocksPerCall = 512;  // 1 MiB a call

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Fail(const char* what) {
  std::fprintf(stderr, "imagebench: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: imagebench ISO_FILE OUT.q9d\n");
    return 2;
  }
  std::FILE* iso = std::fopen(argv[1], "rb");
  if (!iso) return Fail("cannot open the ISO image");
  std::fseek(iso, 0, SEEK_END);
  const long long isoBytes = std::ftell(iso);
  if (isoBytes <= 0 || isoBytes % kBlock) return Fail("the ISO image is not a whole number of 2048-byte blocks");
  const DWORD blocks = DWORD(isoBytes / kBlock);

  // The lead-in: a CD-Text block with the disc and track title.
  std::string name = argv[1];
  name = name.substr(name.find_last_of('/') + 1);
  cdtext::Block block;
  block.SetText(cdtext::kTitle, 0, name);
  block.SetText(cdtext::kTitle, 1, name);
  std::vector<uint8_t> packs;
  if (cdtext::BuildPacks({block}, packs) != cdtext::BuildError::kNone) return Fail("cannot build CD-Text");
  std::vector<uint8_t> leadIn = cdtext::PacksToSubchannel(packs.data(), packs.size());

  std::vector<uint8_t> buffer(kBlocksPerCall * kBlock), check(kBlocksPerCall * kBlock);
  auto start = std::chrono::steady_clock::now();
  {
    CImageFile image;
    if (!image.Create(argv[2], nullptr))
      return Fail((std::string("cannot create the image ") + argv[2] + ": " + image.GetLastError()).c_str());
    image.SetTitle(name.c_str());
    ZEB_TRACKINFO track;
    InitTrackRecord(&track);
    track.wTrackMode = TM_CDROM;
    track.dwLength = blocks;
    if (!image.AddTrack(&track, 1)) return Fail("cannot add the track");
    int leadInBlocks = int(leadIn.size() / 96);
    if (!image.BeginLeadIn(10, 1, &leadInBlocks, TRUE) ||
        !image.LeadInIO(0, leadIn.data(), DWORD(leadIn.size()), TRUE) || !image.EndLeadIn())
      return Fail("cannot store the CD-Text");
    std::fseek(iso, 0, SEEK_SET);
    for (DWORD at = 0; at < blocks; at += kBlocksPerCall) {
      const size_t n = std::min<size_t>(kBlocksPerCall, blocks - at);
      if (std::fread(buffer.data(), kBlock, n, iso) != n) return Fail("cannot read the ISO image");
      if (!image.WriteSectors(1, at, buffer.data(), DWORD(n * kBlock))) return Fail("cannot write sectors");
    }
    if (!image.UpdateTrack(&track, 1) || !image.WriteHeader() || !image.Finish())
      return Fail((std::string("cannot finish the image: ") + image.GetLastError()).c_str());
  }
  const double writeSeconds = Seconds(start);

  start = std::chrono::steady_clock::now();
  CImageFile image;
  if (!image.Open(argv[2])) return Fail("cannot open the image");
  char title[128];
  int tracks = 0;
  if (!image.GetDiscInfo(&tracks, nullptr, nullptr, nullptr, nullptr, nullptr, title) || tracks != 1 ||
      name.compare(0, 127, title) != 0)
    return Fail("disc information differs");
  std::fseek(iso, 0, SEEK_SET);
  for (DWORD at = 0; at < blocks; at += kBlocksPerCall) {
    const size_t n = std::min<size_t>(kBlocksPerCall, blocks - at);
    if (!image.ReadSectors(1, at, buffer.data(), DWORD(n * kBlock))) return Fail("cannot read sectors");
    if (std::fread(check.data(), kBlock, n, iso) != n || std::memcmp(buffer.data(), check.data(), n * kBlock) != 0)
      return Fail("the track differs from the ISO image");
  }
  const double readSeconds = Seconds(start);
  std::fclose(iso);

  const double mb = double(isoBytes) / (1024.0 * 1024.0);
  std::printf("track: %u blocks (%.1f MB), title \"%s\"\n", blocks, mb, title);
  std::printf("write: %.3f s, %.1f MB/s (with the final flush)\n", writeSeconds, mb / writeSeconds);
  std::printf("read + compare: %.3f s, %.1f MB/s\n", readSeconds, mb / readSeconds);
  return 0;
}
