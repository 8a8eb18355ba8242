// Truncated, cyclic, oversized and foreign ".q9d" files are refused with a reason, and no mutation of a
// good image makes the reader or the chunk walk go astray.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "CDJobFullImage.h"
#include "ImageTestUtil.h"
#include "MessageService.h"
#include "ResStrings.h"

using namespace imgtest;
using namespace q9d;

namespace {

const uint32_t kTag = MakeFourCC('T', 'A', 'G', '1');

// A small good image: CD-Text, two tracks (one with index 2), two chunks.
std::string GoodImage(const std::string& dir) {
  const std::string path = dir + "/good.q9d";
  CImageFile image;
  EXPECT_TRUE(image.Create(path.c_str(), "1111111111111"));
  DWORD table[] = {1};
  ZEB_TRACKINFO a = Track(TM_CDROM, 0, 2), b = Track(TM_CDDA, 7, 2);
  a.wIndexCount = 1;
  a.pIndices = table;
  EXPECT_TRUE(image.AddTrack(&a, 1));
  EXPECT_TRUE(image.AddTrack(&b, 2));
  const auto leadIn = LeadInData({"Disc", "One", "Two"});
  int blocks = int(leadIn.size() / 96);
  EXPECT_TRUE(image.BeginLeadIn(10, 1, &blocks, TRUE));
  EXPECT_TRUE(image.LeadInIO(0, const_cast<uint8_t*>(leadIn.data()), DWORD(leadIn.size()), TRUE));
  EXPECT_TRUE(image.EndLeadIn());
  const auto d1 = Pattern(2 * 2048, 1), d2 = Pattern(2 * 2352, 2);
  EXPECT_TRUE(image.WriteSectors(1, 0, d1.data(), DWORD(d1.size())));
  EXPECT_TRUE(image.WriteSectors(2, 0, d2.data(), DWORD(d2.size())));
  EXPECT_TRUE(image.WriteChunk(kTag, 0, "tagdata", 7));
  EXPECT_TRUE(image.WriteChunk(kZebdFourCC, 0, "\x08\0\0\0\x17\0\0\0", 8));
  EXPECT_TRUE(image.Finish());
  return path;
}

// Everything a reader does with an image; must end, whatever the bytes.
void Exercise(CImageFile& image) {
  int tracks = 0;
  char title[128];
  image.GetDiscInfo(&tracks, nullptr, nullptr, nullptr, nullptr, nullptr, title);
  std::vector<uint8_t> buffer(4 * 2448);
  for (int n = 0; n <= std::min(tracks, 99) + 1; ++n) {
    int positions[4];
    int count = 0;
    char name[64];
    WORD dm = 0;
    BYTE sub = 0;
    image.GetTrackInfo(n, nullptr, nullptr, nullptr, nullptr, &dm, nullptr, nullptr, nullptr, &sub, &count,
                       positions, nullptr, name, sizeof(name), 4);
    image.ReadSectors(n, 0, buffer.data(), 2048);
    image.ReadSectors(n, 1, buffer.data(), DWORD(buffer.size()));
  }
  int blocks = 0;
  if (image.BeginLeadIn(10, 1, &blocks, FALSE)) {
    image.LeadInIO(0, buffer.data(), 96, FALSE);
    image.EndLeadIn();
  }
  char chunk[16];
  image.ReadChunk(kZebdFourCC, 0, chunk, 8);
  image.ReadChunk(kTag, 0, chunk, 7);
  image.ReadChunk(MakeFourCC('N', 'O', 'N', 'E'), 0, chunk, 1);
}

std::string WithU32(std::string f, size_t at, uint32_t v) {
  Put32(reinterpret_cast<uint8_t*>(f.data()) + at, v);
  return f;
}
std::string WithU64(std::string f, size_t at, uint64_t v) {
  Put64(reinterpret_cast<uint8_t*>(f.data()) + at, v);
  return f;
}

}  // namespace

TEST(ImageRefusal, DamagedFilesAreRefusedWithAReason) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string good = testsupport::ReadFile(GoodImage(dir));
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::string foreign = good;
  foreign[0] = 'X';
  std::string zeroSize = good;
  zeroSize[0x10000] = 0;
  const Case cases[] = {
      {"empty", "", "file too short for an image header"},
      {"35 bytes", good.substr(0, 35), "file too short for an image header"},
      {"foreign", foreign, "not a disc image file"},
      {"text file", std::string(4096, 'a'), "not a disc image file"},
      {"header cut", good.substr(0, 100), "header larger than the file"},
      {"huge header", WithU32(good, 32, 0xFFFFFFF0u), "header size out of range"},
      {"tiny header", WithU32(good, 32, 20), "header size out of range"},
      {"CD-Text over the anchor", WithU32(good, 52, 0x9800), "CD-Text area out of range"},
      {"records in the data", WithU32(good, 56, 0x1FFF0), "track record size out of range"},
      {"records over the header", WithU32(good, 56, 0), "record area out of range"},
      {"record size 0", zeroSize, "track record size out of range"},
      {"records beyond their area", WithU32(good, 50, 0xFFFF), "track record size out of range"},
      {"records cut", good.substr(0, 0x10000 + 20), "track record cannot be read"},
      {"sector size 0", WithU32(good, 0x10000 + 20, 0), "unknown sector size"},
      {"track number 200", [&] { std::string f = good; f[0x10000 + 38] = char(200); return f; }(),
       "track or index number out of range"},
      {"track number 0", [&] { std::string f = good; f[0x10000 + 38] = 0; return f; }(), "track number 0"},
      {"data offset into the header", WithU64(good, 0x10000 + 12, 0x100), "track data offset out of range"},
      {"data offset past the end", WithU64(good, 0x10000 + 12, 0x7FFFFFFFFFFFull), "track data offset out of range"},
      {"end before start", WithU32(good, 0x10000 + 8, uint32_t(-100)), "block range out of range"},
      {"anchor in the records", WithU32(good, 192, 0x10000), "chunk list out of range"},
      {"anchor", WithU32(good, 192, 0x9900), "chunk list out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/bad.q9d";
    ASSERT_TRUE(testsupport::WriteFile(path, c.bytes));
    CImageFile image;
    EXPECT_FALSE(image.Open(path.c_str()));
    EXPECT_EQ(image.GetLastError(), c.reason);
    EXPECT_FALSE(image.IsOpen());
    CString title;
    EXPECT_FALSE(GetImageFileTitle(path.c_str(), title));
  }
}

// Damage found when the image is opened names the track it concerns; a record the header forgot to count,
// whose data is in the file, is taken with the others.
TEST(ImageRefusal, DamageNamesItsTrackAndAnUncountedRecordIsTaken) {
  SetResourceLanguage("en");
  const std::string dir = testsupport::MakeTempDir();
  const std::string good = testsupport::ReadFile(GoodImage(dir));
  const size_t second = 0x10000 + 2 * 44;  // track 2's record, after track 1's two index entries
  ASSERT_EQ(uint8_t(good[second + 38]), 2);
  struct Case {
    const char* what;
    std::string bytes;
    const char* fault;
  };
  const Case cases[] = {
      {"offset past the end", WithU64(good, second + 12, good.size() + 4096), "The data of track 2 lies outside the file."},
      {"truncated", good.substr(0, good.size() - 2352 - 100), "The data of track 2 lies outside the file."},
      {"offset unset", WithU64(good, second + 12, ~uint64_t(0)), "The file holds no data of track 2."},
      {"first offset unset", WithU64(good, 0x10000 + 12, ~uint64_t(0)), "The file holds no data of track 1."},
  };
  const std::string path = dir + "/bad.q9d";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(testsupport::WriteFile(path, c.bytes));
    CImageFile image;
    EXPECT_FALSE(image.Open(path.c_str()) && image.RequireTrackData());
    EXPECT_EQ(image.GetFaultText(), c.fault) << image.GetLastError();
    // The disc image job refuses it when it takes it, naming the image.
    ScopedScriptedMessages messages;
    CCDJobFullImage job;
    EXPECT_FALSE(job.TakeDroppedImage(path, 0));
    EXPECT_NE(job.GetRefusal().find(path), CString::npos) << job.GetRefusal();
    EXPECT_NE(job.GetRefusal().find(c.fault), CString::npos) << job.GetRefusal();
  }

  std::string uncounted = good;
  Put16(reinterpret_cast<uint8_t*>(uncounted.data()) + 50, 2);
  ASSERT_TRUE(testsupport::WriteFile(path, uncounted));
  CImageFile image;
  ASSERT_TRUE(image.Open(path.c_str())) << image.GetLastError();
  int tracks = 0;
  ASSERT_TRUE(image.GetDiscInfo(&tracks, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(tracks, 2);
  std::vector<uint8_t> back(2 * 2352);
  ASSERT_TRUE(image.ReadSectors(2, 0, back.data(), DWORD(back.size())));
  EXPECT_EQ(back, Pattern(2 * 2352, 2));
}

TEST(ImageRefusal, CyclicAndBackwardChunkListsEnd) {
  const std::string dir = testsupport::MakeTempDir();
  const std::string good = testsupport::ReadFile(GoodImage(dir));
  const auto* b = reinterpret_cast<const uint8_t*>(good.data());
  const uint64_t first = Get64(b + 0x9800 + 16);
  const uint64_t second = Get64(b + first + 16);
  ASSERT_NE(second, 0u);
  const std::string variants[] = {
      WithU64(good, first + 16, first),         // points at itself
      WithU64(good, second + 16, first),        // back to the first
      WithU64(good, second + 16, 0x9800),       // back to the anchor
      WithU64(good, 0x9800 + 16, 0x10000),      // into the records
      WithU32(good, first + 8, 0xFFFFFFF0u),    // data size past the file
      WithU64(good, second + 16, ~0ull),        // far past the file
  };
  for (size_t i = 0; i < std::size(variants); ++i) {
    SCOPED_TRACE(i);
    const std::string path = dir + "/cyc.q9d";
    ASSERT_TRUE(testsupport::WriteFile(path, variants[i]));
    CImageFile image;
    ASSERT_TRUE(image.Open(path.c_str()));
    char buf[8];
    EXPECT_FALSE(image.ReadChunk(MakeFourCC('N', 'O', 'N', 'E'), 0, buf, 1));
    EXPECT_FALSE(ReadImageFileChunk(path.c_str(), MakeFourCC('N', 'O', 'N', 'E'), 0, buf, 1));
  }
}

TEST(ImageRefusal, MutationLoopOverOpenAndTheChunkWalk) {
  // A fixed-seed loop of truncations and byte changes; bounded in size, so bounded in time.
  const std::string dir = testsupport::MakeTempDir();
  const std::string good = testsupport::ReadFile(GoodImage(dir));
  const std::string path = dir + "/mut.q9d";
  std::mt19937 random(20261214);
  // Offsets worth hitting: header, CD-Text, anchor, records, track data start, chunk heads.
  std::vector<size_t> hot;
  for (size_t i = 0; i < 200; ++i) hot.push_back(i);
  for (size_t i = 0; i < 32; ++i) hot.push_back(0x9800 + i);
  for (size_t i = 0; i < 4 * 44; ++i) hot.push_back(0x10000 + i);
  for (size_t i = 0x20000 + 2 * 2048 + 2 * 2352; i < good.size(); ++i) hot.push_back(i);
  int opened = 0;
  for (int round = 0; round < 600; ++round) {
    std::string f = good;
    const int kind = round % 4;
    if (kind == 0) {
      f.resize(random() % good.size());
    } else {
      const int changes = 1 + int(random() % 4);
      for (int k = 0; k < changes; ++k) {
        const size_t at = hot[random() % hot.size()];
        f[at] = kind == 1 ? char(random()) : kind == 2 ? char(f[at] ^ (1 << (random() % 8))) : char(0xFF);
      }
    }
    ASSERT_TRUE(testsupport::WriteFile(path, f));
    CImageFile image;
    if (image.Open(path.c_str())) {
      ++opened;
      Exercise(image);
    } else {
      EXPECT_FALSE(image.GetLastError().empty());
    }
  }
  EXPECT_GT(opened, 0);
}

TEST(ImageRefusal, CdTextWhosePacksAllFailTheirCrcGivesNoLeadIn) {
  const std::string dir = testsupport::MakeTempDir();
  std::string f = testsupport::ReadFile(GoodImage(dir));
  const uint32_t size = Get32(reinterpret_cast<const uint8_t*>(f.data()) + 52);
  ASSERT_GT(size, 0u);
  for (uint32_t at = 196; at < 196 + size; at += 18) f[at + 17] = char(f[at + 17] ^ 0x01);
  const std::string path = dir + "/badcrc.q9d";
  ASSERT_TRUE(testsupport::WriteFile(path, f));
  CImageFile image;
  ASSERT_TRUE(image.Open(path.c_str())) << "the image itself is sound";
  int start = 1, blocks = 0;
  ASSERT_TRUE(image.GetTrackInfo(0, &start, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(start, 0) << "no lead-in blocks";
  EXPECT_FALSE(image.BeginLeadIn(10, 1, &blocks, FALSE));
}
