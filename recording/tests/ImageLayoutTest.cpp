// The image file's bytes and the block layout of its tracks.
#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestUtil.h"

using namespace imgtest;
using namespace q9d;

namespace {

struct LaidOut {
  int start, end, pregap, flags, indexCount;
};

LaidOut Info(CImageFile& image, int track) {
  LaidOut o{};
  EXPECT_TRUE(image.GetTrackInfo(track, &o.start, &o.end, nullptr, nullptr, nullptr, &o.pregap, &o.flags, nullptr,
                                 nullptr, &o.indexCount, nullptr, nullptr, nullptr, 0));
  return o;
}

}  // namespace

TEST(ImageLayout, NewImageHasTheFixedLayoutAndLittleEndianFields) {
  const std::string path = testsupport::MakeTempDir() + "/a.q9d";
  CImageFile image;
  ASSERT_TRUE(image.Create(path.c_str(), "1234567890123"));
  image.SetTitle("Disc");
  ZEB_TRACKINFO t = Track(TM_CDROM, 0, 2);
  std::strcpy(t.szISRC, "DEA123456789");
  ASSERT_TRUE(image.AddTrack(&t, 1));
  const auto data = Pattern(2 * 2048, 1);
  ASSERT_TRUE(image.WriteSectors(1, 0, data.data(), DWORD(data.size())));
  ASSERT_TRUE(image.UpdateTrack(&t, 1));
  ASSERT_TRUE(image.WriteHeader());
  EXPECT_FALSE(Exists(path)) << "the target appears only when the image is finished";
  const uint8_t zebd[8] = {8, 0, 23, 0, 0, 0, 0, 0};
  ASSERT_TRUE(image.WriteChunk(kZebdFourCC, 0, zebd, 8));
  ASSERT_TRUE(image.CloseChunk(kZebdFourCC));
  ASSERT_TRUE(image.Finish());

  const std::string f = testsupport::ReadFile(path);
  ASSERT_EQ(f.size(), 0x20000u + 2 * 2048 + 32 + 8);
  const auto* b = reinterpret_cast<const uint8_t*>(f.data());
  EXPECT_EQ(f.substr(0, 32), "Pellmar Molvantix Glasswell File");
  EXPECT_EQ(Get32(b + 32), 196u);
  EXPECT_EQ(f.substr(36, 13), "1234567890123");
  EXPECT_EQ(b[49], 0);
  EXPECT_EQ(Get16(b + 50), 1);
  EXPECT_EQ(Get32(b + 52), 0u);
  EXPECT_EQ(Get32(b + 56), 0x10000u);
  EXPECT_EQ(std::string(f.data() + 64), "Disc");
  EXPECT_EQ(Get32(b + 192), 0x9800u);
  // Anchor head and the "ZEBD" chunk behind the track data.
  const uint8_t* anchor = b + 0x9800;
  EXPECT_EQ(Get32(anchor), 32u);
  EXPECT_EQ(f.substr(0x9804, 4), "Q9CK");
  EXPECT_EQ(Get32(anchor + 8), 0u);
  EXPECT_EQ(Get64(anchor + 16), 0x20000u + 2 * 2048);
  const uint8_t* chunk = b + 0x20000 + 2 * 2048;
  EXPECT_EQ(f.substr(0x20000 + 2 * 2048 + 4, 4), "ZEBD");
  EXPECT_EQ(Get32(chunk + 8), 8u);
  EXPECT_EQ(Get64(chunk + 16), 0u);
  EXPECT_EQ(std::memcmp(chunk + 32, zebd, 8), 0);
  // The record.
  const uint8_t* r = b + 0x10000;
  EXPECT_EQ(Get32(r + 0), 44u);
  EXPECT_EQ(int32_t(Get32(r + 4)), 0);
  EXPECT_EQ(int32_t(Get32(r + 8)), 1);
  EXPECT_EQ(Get64(r + 12), 0x20000u);
  EXPECT_EQ(Get32(r + 20), 2048u);
  EXPECT_EQ(f.substr(0x10000 + 24, 12), "DEA123456789");
  EXPECT_EQ(r[36], 0x14);
  EXPECT_EQ(r[37], 1);
  EXPECT_EQ(r[38], 1);
  EXPECT_EQ(r[39], 1);
  EXPECT_EQ(r[40], 1);
  EXPECT_EQ(f.substr(0x20000, 2 * 2048), Bytes(data));
  // Everything else below the data start is zero.
  for (size_t i = 196; i < 0x9800; ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST(ImageLayout, GapsBetweenTracksAndSessions) {
  const std::string path = testsupport::MakeTempDir() + "/gaps.q9d";
  CImageFile image;
  ASSERT_TRUE(image.Create(path.c_str(), nullptr));
  ZEB_TRACKINFO audio1 = Track(TM_CDDA, 7, 1000), audio2 = Track(TM_CDDA, 7, 500), data = Track(TM_CDROM, 0, 300);
  ZEB_TRACKINFO s2 = Track(TM_CDXA, 0, 100, TF_SESSION), s3 = Track(TM_CDXA, 0, 100, TF_SESSION);
  ASSERT_TRUE(image.AddTrack(&audio1, 1));
  ASSERT_TRUE(image.AddTrack(&audio2, 2));
  ASSERT_TRUE(image.AddTrack(&data, 3));
  ASSERT_TRUE(image.AddTrack(&s2, 4));
  ASSERT_TRUE(image.AddTrack(&s3, 5));
  ASSERT_TRUE(image.Finish());
  ASSERT_TRUE(image.Open(path.c_str()));
  EXPECT_EQ(Info(image, 1).start, 0);
  EXPECT_EQ(Info(image, 2).start, 1000 + 150);
  EXPECT_EQ(Info(image, 3).start, 1650 + 225);
  // The next session: lead-out 6750 + lead-in 4500 + 150 (11,400 after the session's end).
  EXPECT_EQ(Info(image, 4).start, 2175 + 11400);
  EXPECT_EQ(Info(image, 5).start, 13675 + 2250 + 4500 + 150);
  int tracks = 0, sessions = 0, blocks = 0;
  WORD type = 0;
  ASSERT_TRUE(image.GetDiscInfo(&tracks, &sessions, &blocks, nullptr, &type, nullptr, nullptr));
  EXPECT_EQ(tracks, 5);
  EXPECT_EQ(sessions, 3);
  EXPECT_EQ(blocks, 13675 + 6900 + 100);
  EXPECT_EQ(type, 0x20);
}

TEST(ImageLayout, PregapEntryAndIndexTable) {
  const std::string path = testsupport::MakeTempDir() + "/idx.q9d";
  CImageFile image;
  ASSERT_TRUE(image.Create(path.c_str(), nullptr));
  ZEB_TRACKINFO first = Track(TM_CDDA, 7, 100);
  DWORD table[] = {300, 700};
  ZEB_TRACKINFO indexed = Track(TM_CDDA, 7, 1000);
  indexed.wIndexCount = 2;
  indexed.pIndices = table;
  ZEB_TRACKINFO withPregap = Track(TM_CDDA, 7, 200, TF_WRPRE);
  withPregap.dwPregap = 150;
  ASSERT_TRUE(image.AddTrack(&first, 1));
  ASSERT_TRUE(image.AddTrack(&indexed, 2));
  ASSERT_TRUE(image.AddTrack(&withPregap, 3));
  ASSERT_TRUE(image.Finish());

  const std::string f = testsupport::ReadFile(path);
  const auto* rec = reinterpret_cast<const uint8_t*>(f.data()) + 0x10000;
  const int32_t expect[][3] = {{1, 0, 99}, {1, 250, 549}, {2, 550, 949}, {3, 950, 1249}, {0, 1250, 1399},
                               {1, 1400, 1599}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rec[44 * i + 39], expect[i][0]);
    EXPECT_EQ(int32_t(Get32(rec + 44 * i + 4)), expect[i][1]);
    EXPECT_EQ(int32_t(Get32(rec + 44 * i + 8)), expect[i][2]);
  }
  ASSERT_TRUE(image.Open(path.c_str())) << image.GetLastError();
  int positions[4] = {};
  int count = 0, pregap = -1, flags = 0;
  ASSERT_TRUE(image.GetTrackInfo(2, nullptr, nullptr, nullptr, nullptr, nullptr, &pregap, &flags, nullptr, nullptr,
                                 &count, positions, nullptr, nullptr, 0, 4));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(positions[0], 300);
  EXPECT_EQ(positions[1], 700);
  EXPECT_EQ(pregap, 150);
  const LaidOut three = Info(image, 3);
  EXPECT_EQ(three.pregap, 150);
  EXPECT_EQ(three.flags, 1 | 4);
  EXPECT_EQ(three.start, 1400);
  EXPECT_EQ(three.end, 1599);
}

TEST(ImageLayout, UpdateTrackShortensAndMovesEveryLaterRecord) {
  const std::string path = testsupport::MakeTempDir() + "/upd.q9d";
  CImageFile image;
  ASSERT_TRUE(image.Create(path.c_str(), nullptr));
  ZEB_TRACKINFO one = Track(TM_CDROM, 0, kUnknownLength);
  DWORD table[] = {10};
  ZEB_TRACKINFO two = Track(TM_CDROM, 0, 20);
  two.wIndexCount = 1;
  two.pIndices = table;
  ZEB_TRACKINFO three = Track(TM_CDDA, 7, 5, TF_SESSION);
  ASSERT_TRUE(image.AddTrack(&one, 1));
  ASSERT_TRUE(image.AddTrack(&two, 2));
  ASSERT_TRUE(image.AddTrack(&three, 3));
  const auto data = Pattern(40 * 2048, 2);
  ASSERT_TRUE(image.WriteSectors(1, 0, data.data(), DWORD(data.size())));
  ASSERT_TRUE(image.UpdateTrack(&one, 1));
  EXPECT_EQ(one.dwLength, 40u);
  // The last track can be updated too.
  const auto audio = Pattern(3 * 2352, 3);
  ASSERT_TRUE(image.WriteSectors(3, 0, audio.data(), DWORD(audio.size())));
  ASSERT_TRUE(image.UpdateTrack(&three, 3));
  EXPECT_EQ(three.dwLength, 3u);
  ASSERT_TRUE(image.Finish());
  ASSERT_TRUE(image.Open(path.c_str()));
  EXPECT_EQ(Info(image, 1).start, 0);
  EXPECT_EQ(Info(image, 1).end, 39);
  EXPECT_EQ(Info(image, 2).start, 190);
  EXPECT_EQ(Info(image, 2).end, 209);  // its index 2 record moved with it
  int positions[2] = {};
  int count = 0;
  ASSERT_TRUE(image.GetTrackInfo(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &count, positions, nullptr, nullptr, 0, 2));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(positions[0], 10);
  EXPECT_EQ(Info(image, 3).start, 210 + 11400);
  EXPECT_EQ(Info(image, 3).end, 210 + 11400 + 2);
  int blocks = 0;
  ASSERT_TRUE(image.GetDiscInfo(nullptr, nullptr, &blocks, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(blocks, 210 + 11400 + 3);
}

TEST(ImageLayout, OneBlockPregapKeepsItsBlock) {
  const std::string path = testsupport::MakeTempDir() + "/pregap1.q9d";
  CImageFile image;
  ASSERT_TRUE(image.Create(path.c_str(), nullptr));
  ZEB_TRACKINFO first = Track(TM_CDROM, 0, 10);
  ZEB_TRACKINFO second = Track(TM_CDROM, 0, kUnknownLength, TF_WRPRE);
  second.dwPregap = 1;
  ASSERT_TRUE(image.AddTrack(&first, 1));
  ASSERT_TRUE(image.AddTrack(&second, 2));
  const auto data = Pattern(11 * 2048, 5);  // the pregap block, then ten blocks of the track
  ASSERT_TRUE(image.WriteSectors(2, 0, data.data(), DWORD(data.size())));
  ASSERT_TRUE(image.UpdateTrack(&second, 2));
  EXPECT_EQ(second.dwLength, 10u) << "the pregap block is not track data";
  ASSERT_TRUE(image.Finish());

  ASSERT_TRUE(image.Open(path.c_str())) << image.GetLastError();
  const LaidOut two = Info(image, 2);
  EXPECT_EQ(two.pregap, 1);
  EXPECT_EQ(two.flags, 1 | 4) << "the track carries its pregap";
  EXPECT_EQ(two.start, 11);
  EXPECT_EQ(two.end, 20);
  std::vector<uint8_t> back(data.size());
  ASSERT_TRUE(image.ReadSectors(2, 0, back.data(), DWORD(back.size())));
  EXPECT_EQ(back, data);
}

TEST(ImageLayout, UpdateTrackDropsIndexPointsPastTheWrittenEnd) {
  const std::string path = testsupport::MakeTempDir() + "/drop.q9d";
  CImageFile image;
  ASSERT_TRUE(image.Create(path.c_str(), nullptr));
  DWORD table[] = {10, 20, 30};
  ZEB_TRACKINFO one = Track(TM_CDROM, 0, 50);
  one.wIndexCount = 3;
  one.pIndices = table;
  ZEB_TRACKINFO two = Track(TM_CDROM, 0, 5);
  ASSERT_TRUE(image.AddTrack(&one, 1));
  ASSERT_TRUE(image.AddTrack(&two, 2));
  const auto data = Pattern(20 * 2048, 6);  // ends at the second index point
  ASSERT_TRUE(image.WriteSectors(1, 0, data.data(), DWORD(data.size())));
  ASSERT_TRUE(image.UpdateTrack(&one, 1));
  EXPECT_EQ(one.dwLength, 20u);
  EXPECT_EQ(one.wIndexCount, 1);
  ASSERT_TRUE(image.Finish());

  const std::string f = testsupport::ReadFile(path);
  EXPECT_EQ(Get16(reinterpret_cast<const uint8_t*>(f.data()) + 50), 3u) << "two records of track 1, one of track 2";
  ASSERT_TRUE(image.Open(path.c_str()));
  int positions[4] = {};
  int count = 0;
  ASSERT_TRUE(image.GetTrackInfo(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &count, positions, nullptr, nullptr, 0, 4));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(positions[0], 10);
  EXPECT_EQ(Info(image, 1).end, 19);
  EXPECT_EQ(Info(image, 2).start, 170);
  EXPECT_EQ(Info(image, 2).end, 174);
  int tracks = 0, blocks = 0;
  ASSERT_TRUE(image.GetDiscInfo(&tracks, nullptr, &blocks, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(tracks, 2);
  EXPECT_EQ(blocks, 175);
}
