// Images written and read back keep every track, mode, pregap, index, ISRC, catalog number, CD-Text
// text and chunk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ImageServices.h"
#include "ImageTestUtil.h"
#include "ScopedEnv.h"

using namespace imgtest;
using namespace q9d;

namespace {

struct ModeCase {
  WORD trackMode, dataMode;
  BYTE subMode;
  uint32_t sectorSize;
  WORD readTrackMode, readDataMode;
  BYTE readSub;
};

// Every sector size of the table reads back as the mode that made it.
const ModeCase kModes[] = {
    {TM_CDROM, 0, 0, 2048, TM_CDROM, 0, 0},  {TM_CDXA, 0, 0, 2048, TM_CDXA, 0, 0},
    {TM_CDXA, 1, 0, 2056, TM_CDXA, 1, 0},    {TM_CDXA, 2, 0, 2324, TM_CDXA, 2, 0},
    {TM_CDXA, 3, 0, 2332, TM_CDXA, 3, 0},    {TM_CDXA, 4, 0, 2336, TM_CDXA, 4, 0},
    {TM_CDROM, 5, 0, 2340, TM_CDROM, 5, 0},  {TM_CDXA, 5, 0, 2340, TM_CDXA, 5, 0},
    {TM_CDDA, 7, 0, 2352, TM_CDDA, 7, 0},    {TM_CDROM, 8, 0, 2352, TM_CDROM, 8, 0},
    {TM_CDXA, 8, 0, 2352, TM_CDXA, 8, 0},    {TM_CDDA, 7, 1, 2448, TM_CDDA, 7, 1},
    {TM_CDROM, 0, 2, 2144, TM_CDROM, 0, 1},  {TM_CDXA, 2, 1, 2420, TM_CDXA, 2, 1},
};

}  // namespace

TEST(ImageRoundTrip, EveryTrackModeSectorsIsrcCatalogAndTitle) {
  const std::string path = testsupport::MakeTempDir() + "/modes.q9d";
  {
    CImageFile image;
    ASSERT_TRUE(image.Create(path.c_str(), "0042424242424"));
    image.SetTitle("Header title");
    int n = 1;
    for (const ModeCase& c : kModes) {
      ZEB_TRACKINFO t = Track(c.trackMode, c.dataMode, 3, c.trackMode == TM_CDDA ? TF_COPYPR | TF_PREEMP : 0);
      t.bSubMode = c.subMode;
      const std::string isrc = "USXYZ12345" + std::to_string(10 + n);
      std::memcpy(t.szISRC, isrc.c_str(), 13);
      ASSERT_TRUE(image.AddTrack(&t, n++));
    }
    n = 1;
    for (const ModeCase& c : kModes) {
      const auto data = Pattern(3 * c.sectorSize, uint32_t(n));
      // Sector by sector, as the write pipeline hands them over.
      for (DWORD b = 0; b < 3; ++b) ASSERT_TRUE(image.WriteSectors(n, b, data.data() + b * c.sectorSize, c.sectorSize));
      ++n;
    }
    ASSERT_TRUE(image.Finish());
  }
  CImageFile image;
  ASSERT_TRUE(image.Open(path.c_str())) << image.GetLastError();
  char catalog[13], title[128];
  int tracks = 0;
  ASSERT_TRUE(image.GetDiscInfo(&tracks, nullptr, nullptr, nullptr, nullptr, catalog, title));
  EXPECT_EQ(tracks, int(std::size(kModes)));
  EXPECT_EQ(std::string(catalog, 13), "0042424242424");
  EXPECT_STREQ(title, "Header title");
  int n = 1;
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(n);
    WORD tm = 99, dm = 99;
    BYTE sub = 99, control = 0;
    char isrc[12] = {}, trackTitle[64];
    ASSERT_TRUE(image.GetTrackInfo(n, nullptr, nullptr, nullptr, &tm, &dm, nullptr, nullptr, isrc, &sub, nullptr,
                                   nullptr, &control, trackTitle, sizeof(trackTitle)));
    EXPECT_EQ(tm, c.readTrackMode);
    EXPECT_EQ(dm, c.readDataMode);
    EXPECT_EQ(sub, c.readSub);
    EXPECT_EQ(SectorSize(dm, sub), c.sectorSize);
    EXPECT_EQ(std::string(isrc, 12), "USXYZ12345" + std::to_string(10 + n));
    EXPECT_EQ(control, c.trackMode == TM_CDDA ? 0x13 : 0x14);
    EXPECT_STREQ(trackTitle, "Header title");
    std::vector<uint8_t> back(3 * c.sectorSize);
    ASSERT_TRUE(image.ReadSectors(n, 0, back.data(), DWORD(back.size())));
    EXPECT_EQ(back, Pattern(3 * c.sectorSize, uint32_t(n)));
    ++n;
  }
  EXPECT_FALSE(image.GetTrackInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, 0))
      << "no lead-in track without CD-Text";
}

TEST(ImageRoundTrip, CdTextLeadInPacksTitlesAndLanguageChoice) {
  const std::string path = testsupport::MakeTempDir() + "/cdtext.q9d";
  // Two blocks: English then German.
  cdtext::Block en, de;
  en.language = cdtext::language::kEnglish;
  de.language = cdtext::language::kGerman;
  for (cdtext::Block* b : {&en, &de}) b->lastTrack = 2;
  en.SetText(cdtext::kTitle, 0, "Album");
  en.SetText(cdtext::kPerformer, 0, "Band");
  en.SetText(cdtext::kTitle, 1, "One");
  en.SetText(cdtext::kTitle, 2, "Two");
  de.SetText(cdtext::kTitle, 0, "Platte");
  de.SetText(cdtext::kTitle, 1, "Eins");
  std::vector<uint8_t> packs;
  ASSERT_EQ(cdtext::BuildPacks({en, de}, packs), cdtext::BuildError::kNone);
  const std::vector<uint8_t> leadIn = cdtext::PacksToSubchannel(packs.data(), packs.size());
  // The pipeline hands the lead-in over repeated many times.
  std::vector<uint8_t> repeated;
  for (int i = 0; i < 20; ++i) repeated.insert(repeated.end(), leadIn.begin(), leadIn.end());
  {
    CImageFile image;
    ASSERT_TRUE(image.Create(path.c_str(), nullptr));
    ZEB_TRACKINFO a = Track(TM_CDDA, 7, 1), b = Track(TM_CDDA, 7, 1);
    ASSERT_TRUE(image.AddTrack(&a, 1));
    ASSERT_TRUE(image.AddTrack(&b, 2));
    int blocks = int(repeated.size() / 96);
    ASSERT_TRUE(image.BeginLeadIn(10, 1, &blocks, TRUE));
    for (int i = 0; i < blocks; ++i) ASSERT_TRUE(image.LeadInIO(DWORD(i), repeated.data() + 96 * i, 96, TRUE));
    EXPECT_FALSE(image.LeadInIO(DWORD(blocks), repeated.data(), 96, TRUE)) << "outside the buffer";
    ASSERT_TRUE(image.EndLeadIn());
    EXPECT_TRUE(image.UpdateTrack(nullptr, 0));
    ASSERT_TRUE(image.Finish());
  }
  const std::string f = testsupport::ReadFile(path);
  const auto* h = reinterpret_cast<const uint8_t*>(f.data());
  ASSERT_EQ(Get32(h + 52), packs.size()) << "one cycle of packs is stored";
  EXPECT_EQ(f.substr(196, packs.size()), Bytes(packs));

  struct LangCase { const char* locale; const char* disc; const char* track1; };
  testsupport::ScopedEnv locale;
  for (const LangCase& c : {LangCase{"de_DE.UTF-8", "Platte", "Eins"}, LangCase{"fr_FR.UTF-8", "Album / Band", "One"}}) {
    SCOPED_TRACE(c.locale);
    locale.Set("LC_ALL", c.locale);
    CImageFile image;
    ASSERT_TRUE(image.Open(path.c_str()));
    char title[128], trackTitle[128];
    ASSERT_TRUE(image.GetDiscInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, title));
    EXPECT_STREQ(title, c.disc);
    int start = 0, end = 0;
    WORD dm = 0;
    BYTE sub = 0;
    ASSERT_TRUE(image.GetTrackInfo(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, trackTitle, sizeof(trackTitle)));
    EXPECT_STREQ(trackTitle, c.track1);
    ASSERT_TRUE(image.GetTrackInfo(0, &start, &end, nullptr, nullptr, &dm, nullptr, nullptr, nullptr, &sub, nullptr,
                                   nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(start, -int(leadIn.size() / 96));
    EXPECT_EQ(end, -1);
    EXPECT_EQ(dm, 10);
    EXPECT_EQ(sub, 1);
    int blocks = 0;
    ASSERT_TRUE(image.BeginLeadIn(10, 1, &blocks, FALSE));
    std::vector<uint8_t> back(size_t(blocks) * 96);
    ASSERT_TRUE(image.LeadInIO(0, back.data(), DWORD(back.size()), FALSE));
    EXPECT_EQ(cdtext::SubchannelToPacks(back.data(), back.size()), packs);
    ASSERT_TRUE(image.EndLeadIn());
  }
}

TEST(ImageRoundTrip, ChunksInCreationOrderFirstOfAFourccWins) {
  const std::string path = testsupport::MakeTempDir() + "/chunks.q9d";
  const uint32_t kOne = MakeFourCC('O', 'N', 'E', '1'), kTwo = MakeFourCC('T', 'W', 'O', '2');
  {
    CImageFile image;
    ASSERT_TRUE(image.Create(path.c_str(), nullptr));
    ASSERT_TRUE(image.OpenChunk(kOne, 77));
    ASSERT_TRUE(image.WriteChunk(kOne, 0, "abc", 3));
    ASSERT_TRUE(image.WriteChunk(kOne, 3, "def", 3));
    ASSERT_TRUE(image.WriteChunk(kTwo, 0, "second", 6));  // closes ONE1, opens TWO2
    ASSERT_TRUE(image.WriteChunk(kOne, 0, "later", 5));   // a second ONE1
    ASSERT_TRUE(image.Finish());
  }
  CImageFile image;
  ASSERT_TRUE(image.Open(path.c_str()));
  char buf[8] = {};
  ASSERT_TRUE(image.ReadChunk(kOne, 0, buf, 6));
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  ASSERT_TRUE(image.ReadChunk(kTwo, 2, buf, 4));
  EXPECT_EQ(std::string(buf, 4), "cond");
  EXPECT_FALSE(image.ReadChunk(kTwo, 2, buf, 5)) << "beyond the chunk";
  EXPECT_FALSE(image.ReadChunk(kZebdFourCC, 0, buf, 1)) << "not present";
  ULONGLONG offset = 0;
  ASSERT_TRUE(image.GetChunkDataOffset(kOne, &offset));
  EXPECT_EQ(offset, 0x20000u + 32);
  image.Close();
  EXPECT_TRUE(ReadImageFileChunk(path.c_str(), kTwo, 0, buf, 6));
  CString title;
  EXPECT_TRUE(GetImageFileTitle(path.c_str(), title));
  EXPECT_FALSE(GetImageFileTitle((path + ".none").c_str(), title));
  EXPECT_TRUE(title.empty());
}

TEST(ImageRoundTrip, ReopenKeepsEverythingAndAppendsBehindIt) {
  const std::string path = testsupport::MakeTempDir() + "/reopen.q9d";
  const auto data = Pattern(4 * 2048, 9);
  {
    CImageFile image;
    ASSERT_TRUE(image.Create(path.c_str(), nullptr));
    ZEB_TRACKINFO t = Track(TM_CDROM, 0, 4, 0);
    ASSERT_TRUE(image.AddTrack(&t, 1));
    ASSERT_TRUE(image.WriteSectors(1, 0, data.data(), DWORD(data.size())));
    ASSERT_TRUE(image.Finish());
  }
  {
    CImageFile image;
    ASSERT_TRUE(image.Create(path.c_str(), nullptr));
    image.SetTitle("Described");
    // New data goes behind the old, never over it.
    ASSERT_TRUE(image.WriteChunk(kZebdFourCC, 0, "\x08\0\0\0\x17\0\0\0", 8));
    ASSERT_TRUE(image.Finish());
  }
  CImageFile image;
  ASSERT_TRUE(image.Open(path.c_str()));
  std::vector<uint8_t> back(data.size());
  ASSERT_TRUE(image.ReadSectors(1, 0, back.data(), DWORD(back.size())));
  EXPECT_EQ(back, data);
  char title[128];
  int sessions = 0, tracks = 0;
  ASSERT_TRUE(image.GetDiscInfo(&tracks, &sessions, nullptr, nullptr, nullptr, nullptr, title));
  EXPECT_STREQ(title, "Described");
  EXPECT_EQ(tracks, 1);
  EXPECT_EQ(sessions, 1);
  uint8_t zebd[8];
  ASSERT_TRUE(image.ReadChunk(kZebdFourCC, 0, zebd, 8));
  EXPECT_EQ(zebd[4], 0x17);
}
