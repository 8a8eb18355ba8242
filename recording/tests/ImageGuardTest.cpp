// Writes that would land on another track, a chunk, the records or the header are refused; a new
// image appears only when it is finished; the fixed areas keep their limits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "ImageTestUtil.h"
#include "MessageService.h"
#include "TempFiles.h"
#include "registry.h"

using namespace imgtest;
using namespace q9d;

namespace {

class TwoTracks : public ::testing::Test {
 protected:
  void SetUp() override {
    path = testsupport::MakeTempDir() + "/g.q9d";
    ASSERT_TRUE(image.Create(path.c_str(), nullptr));
    ZEB_TRACKINFO a = Track(TM_CDROM, 0, 10), b = Track(TM_CDROM, 0, 10);
    ASSERT_TRUE(image.AddTrack(&a, 1));
    ASSERT_TRUE(image.AddTrack(&b, 2));
  }
  std::string path;
  CImageFile image;
  std::vector<uint8_t> sector = Pattern(2048, 5);
};

}  // namespace

TEST_F(TwoTracks, WritesThatWouldOverwriteOtherDataAreRefused) {
  // A track's data starts with block 0; a later block first would be placed outside the file's data.
  EXPECT_FALSE(image.WriteSectors(1, 3, sector.data(), 2048));
  ASSERT_TRUE(image.WriteSectors(1, 0, sector.data(), 2048));
  ASSERT_TRUE(image.WriteSectors(2, 0, sector.data(), 2048));
  // Track 1 is closed in by track 2's data: it may be rewritten but not grown.
  EXPECT_TRUE(image.WriteSectors(1, 0, sector.data(), 2048));
  EXPECT_FALSE(image.WriteSectors(1, 1, sector.data(), 2048));
  ASSERT_TRUE(image.WriteSectors(2, 1, sector.data(), 2048));
  // A chunk closes in the track before it.
  ASSERT_TRUE(image.WriteChunk(MakeFourCC('A', 'A', 'A', 'A'), 0, "x", 1));
  EXPECT_FALSE(image.WriteSectors(2, 2, sector.data(), 2048));
  image.CloseChunk(0);
  // A chunk left open while a track's data starts behind it may no longer grow.
  CImageFile other;
  const std::string otherPath = path + "2";
  ASSERT_TRUE(other.Create(otherPath.c_str(), nullptr));
  ZEB_TRACKINFO t = Track(TM_CDROM, 0, 2);
  ASSERT_TRUE(other.AddTrack(&t, 1));
  ASSERT_TRUE(other.OpenChunk(MakeFourCC('O', 'P', 'E', 'N'), 0));
  ASSERT_TRUE(other.WriteChunk(MakeFourCC('O', 'P', 'E', 'N'), 0, "y", 1));
  ASSERT_TRUE(other.WriteSectors(1, 0, sector.data(), 2048));
  EXPECT_FALSE(other.WriteChunk(MakeFourCC('O', 'P', 'E', 'N'), 1, "z", 1)) << "would grow over track 1";
  EXPECT_TRUE(other.WriteChunk(MakeFourCC('O', 'P', 'E', 'N'), 0, "z", 1)) << "rewriting in place is fine";
  ASSERT_TRUE(other.WriteSectors(1, 1, sector.data(), 2048));  // the track's every block, as a write leaves it
  ASSERT_TRUE(other.Finish());
  ASSERT_TRUE(other.Open(otherPath.c_str()));
  std::vector<uint8_t> track(2048);
  ASSERT_TRUE(other.ReadSectors(1, 0, track.data(), 2048));
  EXPECT_EQ(track, sector);
  EXPECT_FALSE(image.WriteSectors(7, 0, sector.data(), 2048)) << "unknown track";
  ASSERT_TRUE(image.Finish());
  // Track 1 holds one of its ten blocks: its range runs into track 2's data, and the reader refuses it.
  EXPECT_FALSE(image.Open(path.c_str()));
}

TEST_F(TwoTracks, UnwrittenTracksCannotBeRead) {
  ASSERT_TRUE(image.Finish());
  ASSERT_TRUE(image.Open(path.c_str()));
  std::vector<uint8_t> back(2048);
  EXPECT_FALSE(image.ReadSectors(1, 0, back.data(), 2048));
  // Opened to be written, it is refused before the write, naming the first track.
  EXPECT_FALSE(image.RequireTrackData());
  EXPECT_EQ(image.GetLastError(), "track data never written");
  EXPECT_EQ(image.GetFault(), ImageFault::kDataMissing);
  EXPECT_FALSE(image.IsOpen());
}

TEST_F(TwoTracks, AnUnfinishedImageLeavesNothingBehind) {
  ASSERT_TRUE(testsupport::WriteFile(path, "old"));  // shorter than a header: a new image replaces it
  CImageFile again;
  ASSERT_TRUE(again.Create(path.c_str(), nullptr));
  const std::string work = again.GetWorkPath();
  EXPECT_NE(work, path);
  EXPECT_TRUE(Exists(work));
  again.Close();
  EXPECT_FALSE(Exists(work));
  EXPECT_EQ(testsupport::ReadFile(path), "old");
  image.Close();
}

TEST(ImageTempFile, NewImageIsATemporaryFileUntilFinished) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string path = dir + "/t.q9d";
  auto recorded = [](const std::string& name) {
    registry::Value value;
    return registry::ReadValue(HKEY_CURRENT_USER, kTempFilesKey, name, value);
  };
  CImageFile image;
  ASSERT_TRUE(image.Create(path.c_str(), nullptr));
  std::string work = image.GetWorkPath();
  EXPECT_TRUE(recorded(work)) << "a crash now leaves a file the next sweep removes";
  ASSERT_TRUE(image.Finish());
  EXPECT_FALSE(recorded(work)) << "the finished image is no temporary file";
  EXPECT_TRUE(Exists(path));

  ASSERT_TRUE(testsupport::WriteFile(path, "old"));
  ASSERT_TRUE(image.Create(path.c_str(), nullptr));
  work = image.GetWorkPath();
  ASSERT_TRUE(recorded(work));
  SweepTempFiles();  // what the end of a later run does after this one crashed
  EXPECT_FALSE(Exists(work));
  EXPECT_EQ(testsupport::ReadFile(path), "old");
  image.Close();
  EXPECT_FALSE(recorded(work));
}

TEST(ImageLimits, RecordAreaAndCdTextAreaAreBounded) {
  const std::string path = testsupport::MakeTempDir() + "/lim.q9d";
  CImageFile image;
  ASSERT_TRUE(image.Create(path.c_str(), nullptr));
  // 1489 records fit between 0x10000 and 0x20000: 99 tracks of 15 indices take 1485.
  std::vector<DWORD> table;
  for (DWORD i = 1; i <= 14; ++i) table.push_back(i * 10);
  for (int n = 1; n <= 99; ++n) {
    ZEB_TRACKINFO t = Track(TM_CDDA, 7, 200);
    t.wIndexCount = WORD(table.size());
    t.pIndices = table.data();
    ASSERT_TRUE(image.AddTrack(&t, n)) << n;
  }
  ZEB_TRACKINFO t = Track(TM_CDDA, 7, 200);
  t.wIndexCount = 4;
  t.pIndices = table.data();
  EXPECT_FALSE(image.AddTrack(&t, 99)) << "five more records would pass 0x20000";
  EXPECT_FALSE(image.AddTrack(&t, 100)) << "track numbers stop at 99";
  DWORD falling[] = {50, 20};
  t.wIndexCount = 2;
  t.pIndices = falling;
  EXPECT_FALSE(image.AddTrack(&t, 5)) << "index points must rise";

  int count = 4;
  EXPECT_FALSE(image.BeginLeadIn(10, 1, &count, FALSE)) << "no CD-Text stored";
  EXPECT_FALSE(image.BeginLeadIn(9, 1, &count, TRUE));
  count = 0x7FFFFFFF;
  EXPECT_FALSE(image.BeginLeadIn(10, 1, &count, TRUE)) << "an absurd lead-in size";
}

TEST(ImageWriteFailure, ShortWriteAsksRetryOrCancel) {
  // Past the file size limit every write fails: the box comes, Retry tries again, Cancel fails the write.
  ScopedScriptedMessages messages;
  messages.Answer(IDRETRY);
  messages.Answer(IDCANCEL);
  CImageFile image;
  const std::string dir = testsupport::MakeTempDir();
  ASSERT_TRUE(image.Create((dir + "/w.q9d").c_str(), nullptr));
  ZEB_TRACKINFO t = Track(TM_CDROM, 0, 4);
  ASSERT_TRUE(image.AddTrack(&t, 1));
  const auto data = Pattern(4 * 2048, 1);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit small = old;
  small.rlim_cur = 0x20000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const BOOL written = image.WriteSectors(1, 0, data.data(), DWORD(data.size()));
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(written);
  const auto shown = messages.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Write failure. Disc may be full.");
  EXPECT_EQ(shown[0].type, UINT(MB_RETRYCANCEL | MB_ICONQUESTION));
}
