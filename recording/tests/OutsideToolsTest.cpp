// Images checked against outside tools: a data track's sectors equal the ISO image they came from, and
// raw tracks exported from an image are read by bchunk back into the ISO image and the sound they hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "ImageTestUtil.h"
#include "OutsideTools.h"
#include "proc.h"

using namespace imgtest;

namespace {

bool HaveProgram(const std::string& name) { return testsupport::HaveTool(name); }

// An ISO image of a small folder, made by xorriso (or genisoimage).
std::string MakeIso(const std::string& dir) {
  const std::string src = dir + "/src";
  ::mkdir(src.c_str(), 0755);
  testsupport::WriteFile(src + "/readme.txt", "A small data track.\n");
  testsupport::WriteFile(src + "/random.bin", Bytes(Pattern(300000, 77)));
  const std::string iso = dir + "/src.iso";
  int rc = -1;
  if (HaveProgram("xorriso"))
    rc = proc::RunProgram({"xorriso", "-as", "mkisofs", "-quiet", "-V", "TRACK", "-o", iso, src});
  else if (HaveProgram("genisoimage"))
    rc = proc::RunProgram({"genisoimage", "-quiet", "-V", "TRACK", "-o", iso, src});
  return rc == 0 ? iso : std::string();
}

uint32_t Edc(const uint8_t* data, size_t bytes) {
  uint32_t crc = 0;
  for (size_t i = 0; i < bytes; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (crc & 1 ? 0xD8018001u : 0);
  }
  return crc;
}

uint8_t Bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }

// Mode 1 raw sectors (sync, header, user data, EDC; ECC left zero) of 2048-byte blocks.
std::vector<uint8_t> RawMode1(const std::string& iso) {
  const size_t blocks = iso.size() / 2048;
  std::vector<uint8_t> raw(blocks * 2352, 0);
  for (size_t b = 0; b < blocks; ++b) {
    uint8_t* s = raw.data() + b * 2352;
    for (int i = 1; i <= 10; ++i) s[i] = 0xFF;
    const int address = int(b) + 150;
    s[12] = Bcd(address / 75 / 60);
    s[13] = Bcd(address / 75 % 60);
    s[14] = Bcd(address % 75);
    s[15] = 1;
    std::memcpy(s + 16, iso.data() + b * 2048, 2048);
    const uint32_t edc = Edc(s, 2064);
    for (int i = 0; i < 4; ++i) s[2064 + i] = uint8_t(edc >> (8 * i));
  }
  return raw;
}

// Writes one track into a new image in pieces of 16 blocks, then reads it back whole.
std::vector<uint8_t> ThroughImage(const std::string& path, const std::vector<uint8_t>& data, WORD trackMode,
                                  WORD dataMode, uint32_t sectorSize) {
  {
    CImageFile image;
    EXPECT_TRUE(image.Create(path.c_str(), nullptr));
    ZEB_TRACKINFO t = Track(trackMode, dataMode, kUnknownLength);
    EXPECT_TRUE(image.AddTrack(&t, 1));
    for (size_t at = 0; at < data.size(); at += 16 * sectorSize) {
      const size_t n = std::min<size_t>(16 * sectorSize, data.size() - at);
      EXPECT_TRUE(image.WriteSectors(1, DWORD(at / sectorSize), data.data() + at, DWORD(n)));
    }
    EXPECT_TRUE(image.UpdateTrack(&t, 1));
    EXPECT_EQ(t.dwLength, data.size() / sectorSize);
    EXPECT_TRUE(image.Finish());
  }
  CImageFile image;
  EXPECT_TRUE(image.Open(path.c_str()));
  int start = -1, end = -1;
  EXPECT_TRUE(image.GetTrackInfo(1, &start, &end, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(size_t(end - start + 1), data.size() / sectorSize);
  std::vector<uint8_t> back(data.size());
  EXPECT_TRUE(image.ReadSectors(1, 0, back.data(), DWORD(back.size())));
  return back;
}

}  // namespace

TEST(ImageOutsideTools, DataTrackSectorsEqualTheIsoImage) {
  const std::string dir = testsupport::MakeTempDir();
  if (!HaveProgram("xorriso") && !HaveProgram("genisoimage")) GTEST_SKIP() << "xorriso and genisoimage are not installed";
  const std::string iso = MakeIso(dir);
  ASSERT_FALSE(iso.empty());
  const std::string bytes = testsupport::ReadFile(iso);
  ASSERT_EQ(bytes.size() % 2048, 0u);
  const std::vector<uint8_t> source(bytes.begin(), bytes.end());
  EXPECT_EQ(ThroughImage(dir + "/data.q9d", source, TM_CDROM, 0, 2048), source);
}

TEST(ImageOutsideTools, RawTracksExportedFromTheImageAreReadByBchunk) {
  if (!HaveProgram("bchunk")) GTEST_SKIP() << "bchunk is not installed";
  if (!HaveProgram("xorriso") && !HaveProgram("genisoimage")) GTEST_SKIP() << "xorriso and genisoimage are not installed";
  const std::string dir = testsupport::MakeTempDir();
  const std::string isoPath = MakeIso(dir);
  ASSERT_FALSE(isoPath.empty());
  const std::string iso = testsupport::ReadFile(isoPath);

  // Mode 1 raw track: bchunk takes the user data back out.
  const std::vector<uint8_t> exported = ThroughImage(dir + "/raw.q9d", RawMode1(iso), TM_CDROM, 8, 2352);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/track.bin", Bytes(exported)));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/track.cue",
                                     "FILE \"track.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"));
  ASSERT_EQ(proc::RunProgram({"bchunk", "track.bin", "track.cue", "out"}, dir), 0);
  EXPECT_EQ(testsupport::ReadFile(dir + "/out01.iso"), iso);

  // Audio track: bchunk writes it as a WAVE file holding the same samples.
  const std::vector<uint8_t> pcm = Pattern(2352 * 75, 5);
  const std::vector<uint8_t> audio = ThroughImage(dir + "/audio.q9d", pcm, TM_CDDA, 7, 2352);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/audio.bin", Bytes(audio)));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/audio.cue",
                                     "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
  ASSERT_EQ(proc::RunProgram({"bchunk", "-w", "audio.bin", "audio.cue", "snd"}, dir), 0);
  const std::string wav = testsupport::ReadFile(dir + "/snd01.wav");
  ASSERT_GE(wav.size(), pcm.size());
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(wav.size() - pcm.size()), Bytes(pcm));
}
