// A disc image's tracks as BIN/CUE: sectors in order with the pregaps as empty sectors, the sheet's modes
// and indexes; an image whose sectors cannot go into a BIN file is refused and leaves the files as they were.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <gtest/gtest.h>

#include <cstring>

#include "ImageFileBinCue.h"
#include "ImageTestUtil.h"

using namespace imgtest;

namespace {

// An image of the given tracks, each filled with its pattern (a pregap the track carries included).
void MakeImage(const std::string& path, std::vector<ZEB_TRACKINFO> tracks, uint32_t sectorBytes) {
  CImageFile image;
  ASSERT_TRUE(image.Create(path.c_str(), nullptr));
  for (size_t k = 0; k < tracks.size(); ++k) ASSERT_TRUE(image.AddTrack(&tracks[k], int(k + 1)));
  for (size_t k = 0; k < tracks.size(); ++k) {
    const DWORD pregap = (tracks[k].dwFlags & TF_WRPRE) ? tracks[k].dwPregap : 0;
    const auto data = Pattern((pregap + tracks[k].dwLength) * sectorBytes, uint32_t(k + 1));
    ASSERT_TRUE(image.WriteSectors(int(k + 1), 0, data.data(), DWORD(data.size())));
  }
  ASSERT_TRUE(image.Finish());
}

TEST(ImageFileBinCue, TracksWithTheirPregapsAndModes) {
  const std::string dir = testsupport::MakeTempDir("bincue");
  ZEB_TRACKINFO audio = Track(TM_CDDA, 7, 10, TF_WRPRE);
  audio.dwPregap = 75;
  MakeImage(dir + "/disc.q9d", {Track(TM_CDXA, 8, 20), audio, Track(TM_CDROM, 8, 5)}, 2352);
  std::string error;
  std::vector<BinCueTrack> tracks;
  ASSERT_TRUE(ExportImageFileAsBinCue(dir + "/disc.q9d", dir + "/out.bin", dir + "/out.cue", error, &tracks))
      << error;
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[1].pregap, 75);
  EXPECT_EQ(tracks[2].pregap, 225);  // the image's layout of a data track after audio
  EXPECT_EQ(testsupport::ReadFile(dir + "/out.cue"),
            "FILE \"out.bin\" BINARY\n"
            "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 00 00:00:20\n    INDEX 01 00:01:20\n"
            "  TRACK 03 MODE1/2352\n    INDEX 00 00:01:30\n    INDEX 01 00:04:30\n");
  const std::string bin = testsupport::ReadFile(dir + "/out.bin");
  ASSERT_EQ(bin.size(), size_t(20 + 75 + 10 + 225 + 5) * 2352);
  EXPECT_EQ(bin.substr(0, 20 * 2352), Bytes(Pattern(20 * 2352, 1)));
  EXPECT_EQ(bin.substr(20 * 2352, 75 * 2352), std::string(75 * 2352, '\0'));
  EXPECT_EQ(bin.substr(95 * 2352, 10 * 2352), Bytes(Pattern(10 * 2352, 2)));
  EXPECT_EQ(bin.substr(105 * 2352, 225 * 2352), std::string(225 * 2352, '\0'));
  EXPECT_EQ(bin.substr(330 * 2352), Bytes(Pattern(5 * 2352, 3)));
}

TEST(ImageFileBinCue, RefusalsLeaveTheFilesAsTheyWere) {
  const std::string dir = testsupport::MakeTempDir("bincue");
  MakeImage(dir + "/iso.q9d", {Track(TM_CDROM, 0, 4)}, 2048);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/not.q9d", "no image"));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/out.bin", "older bin"));
  const struct {
    const char* image;
    const char* says;
  } cases[] = {{"iso.q9d", "track 1 holds no whole 2352-byte sectors"}, {"not.q9d", "not a disc image"},
               {"missing.q9d", "not a disc image"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    std::string error;
    EXPECT_FALSE(ExportImageFileAsBinCue(dir + "/" + c.image, dir + "/out.bin", dir + "/out.cue", error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(testsupport::ReadFile(dir + "/out.bin"), "older bin");
    EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"iso.q9d", "not.q9d", "out.bin"}));
  }
}

// The user data of a data track: every block, the last one included, from plain and raw sectors.
TEST(ImageFileBinCue, DataTrackUserDataHasEveryBlock) {
  const std::string dir = testsupport::MakeTempDir("usertrack");
  MakeImage(dir + "/iso.q9d", {Track(TM_CDROM, 0, 5)}, 2048);
  std::string error;
  int blocks = 0;
  ASSERT_TRUE(ExportDataTrackUserData(dir + "/iso.q9d", 1, dir + "/iso.out", error, &blocks)) << error;
  EXPECT_EQ(blocks, 5);
  EXPECT_EQ(testsupport::ReadFile(dir + "/iso.out"), Bytes(Pattern(5 * 2048, 1)));

  // Raw sectors: Mode 1 user data from byte 16, Mode 2 Form 1 from byte 24.
  std::string raw(3 * 2352, '\0');
  std::string expected;
  for (int b = 0; b < 3; ++b) {
    raw[size_t(b) * 2352 + 15] = char(b == 0 ? 1 : 2);
    const size_t offset = b == 0 ? 16 : 24;
    for (size_t k = 0; k < 2048; ++k) raw[size_t(b) * 2352 + offset + k] = char('a' + (k + size_t(b)) % 26);
    expected += raw.substr(size_t(b) * 2352 + offset, 2048);
  }
  {
    CImageFile image;
    ZEB_TRACKINFO t = Track(TM_CDXA, 8, 3);
    ASSERT_TRUE(image.Create((dir + "/raw.q9d").c_str(), nullptr) && image.AddTrack(&t, 1) &&
                image.WriteSectors(1, 0, raw.data(), DWORD(raw.size())) && image.Finish());
  }
  ASSERT_TRUE(ExportDataTrackUserData(dir + "/raw.q9d", 1, dir + "/raw.out", error)) << error;
  EXPECT_EQ(testsupport::ReadFile(dir + "/raw.out"), expected);

  EXPECT_FALSE(ExportDataTrackUserData(dir + "/iso.q9d", 2, dir + "/none.out", error));
  EXPECT_NE(error.find("no track 2"), std::string::npos) << error;
}

// An output named by a FIFO or a device stays that node: the export is refused with a word and writes
// nothing beside it. The device is the test's own node of the null device (made where the test may make
// one, as root); the system's is never named as an output.
TEST(ImageFileBinCue, AnOutputThatIsADeviceOrFifoStaysOne) {
  const std::string dir = testsupport::MakeTempDir("usertrack");
  MakeImage(dir + "/iso.q9d", {Track(TM_CDROM, 0, 2)}, 2048);
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  const bool device = ::mknod((dir + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  const struct {
    std::string out;
    const char* says;
    mode_t kind;
  } cases[] = {{dir + "/fifo", "is a FIFO", S_IFIFO}, {dir + "/null", "is a device", S_IFCHR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    if (c.kind == S_IFCHR && !device) continue;  // no device node may be made here
    std::string error;
    EXPECT_FALSE(ExportDataTrackUserData(dir + "/iso.q9d", 1, c.out, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(c.out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
  }
  EXPECT_EQ(FolderEntries(dir).size(), device ? 3u : 2u);
}

}  // namespace
