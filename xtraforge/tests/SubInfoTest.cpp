/*
 * Checks the bytes of the SUB_INFO files and the INFO.CDP sector built from small project files.
 * The SUB_INFO and sector tests write p.ini in a work directory, load it through Read, then
 * compare single items or fixed offsets. BuildSubInfo is called directly for contents and count;
 * WriteSubInfoFiles runs twice, because the header count comes from the pass before.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "CdExtraProject.h"
#include "FakeHost.h"
#include "SubInfo.h"

using namespace xtra;

namespace {

// Languages are collected after the tracks are read, so p.languages is usable only after this
// call. A nonzero ReadTrack ends the loop without failing the test.
CCdExtraProject& Read(CCdExtraProject& p) {
  EXPECT_TRUE(p.ReadGlobal());
  for (int i = 1; i <= p.trackCount; ++i)
    if (p.ReadTrack(i) != 0) break;
  EXPECT_EQ(p.CollectPictures(), 0);
  EXPECT_EQ(p.CollectLanguages(), 0);
  return p;
}

// Walks type, length and data from the first item after the 46-byte header and returns the first
// match with its pad byte, or an empty string. Type 48 takes 40 data bytes whatever its length
// byte says. Odd sizes round up: "123" is 2 + 3 = 5, so 6. A search from a track's offset runs on
// into later tracks.
std::string Item(const std::string& file, uint8_t type, size_t at = 46) {
  while (at + 2 <= file.size()) {
    const uint8_t t = uint8_t(file[at]), n = uint8_t(file[at + 1]);
    size_t len = 2 + (t >= 65 && t <= 67 ? n : (t == 48 ? 40 : n));
    if (len & 1) ++len;
    if (t == type) return file.substr(at, len);
    at += len;
  }
  return std::string();
}

}  // namespace

TEST(SubInfo, ItemsOfAnAlbumWithDefaults) {
  WorkDir dir;
  {
    std::ofstream("p.ini") << "[global]\nnoTracks=1\nAlbumTitle=\nUPC=123\n"
                              "[Track 0]\nEnglish=E0\n[E0]\nGenre=300\nTempo=120\nKey=0\n"
                              "[Track 1]\ndwBlocks=1000\nEnglish=E1\n[E1]\nTitle=One\nArtist=Abcd\n";
  }
  CCdExtraProject p("p.ini", "x.bin", 0);
  Read(p);
  ASSERT_EQ(p.languages.size(), 1u);
  uint32_t count = 0;
  const std::string f = BuildSubInfo(p, p.languages[0], false, &count);
  EXPECT_EQ(f.substr(0, 15), "SUB_INFO0100\x1B\x25\x52");
  EXPECT_EQ(f.substr(44, 2), std::string("\0\0", 2));  // counting pass
  EXPECT_EQ(Item(f, 1), std::string("\x01\x02" "00", 4));
  EXPECT_EQ(Item(f, 2), std::string("\x02\x05" "Album\0", 8));
  EXPECT_EQ(Item(f, 3), std::string("\x03\x03" "123\0", 6));  // 3 characters: padded
  EXPECT_EQ(Item(f, 6), std::string("\x06\x05" "Title\0", 8));
  EXPECT_EQ(Item(f, 8), std::string("\x08\x06" "Artist", 8));
  // Numbers are stored high byte first: 300 is 0x012C. Tempo 120 fits one byte and so gets a pad.
  EXPECT_EQ(Item(f, 65), std::string("\x41\x02\x01\x2C", 4));
  EXPECT_EQ(Item(f, 66), std::string("\x42\x01\x78\0", 4));
  EXPECT_EQ(Item(f, 67), "");  // Key 0 is left out
  EXPECT_EQ(Item(f, 48), "");  // no pictures
  // Track 1: its own texts, the album's numbers; a 4-character text has no pad.
  const size_t track1 = f.find(std::string("\x01\x02" "01", 4));
  ASSERT_NE(track1, std::string::npos);
  EXPECT_EQ(Item(f, 6, track1), std::string("\x06\x03" "One\0", 6));
  EXPECT_EQ(Item(f, 8, track1), std::string("\x08\x04" "Abcd", 6));
  EXPECT_EQ(Item(f, 65, track1), std::string("\x41\x02\x01\x2C", 4));
  EXPECT_EQ(count, 12u);  // album: 1 2 3 6 8 65 66; track 1: 1 6 8 65 66
  // The final pass writes the counted number into the header and keeps the size.
  ASSERT_EQ(WriteSubInfoFiles(p), 0);
  EXPECT_EQ(p.languages[0].byteTotal, f.size());
  ASSERT_EQ(WriteSubInfoFiles(p), 0);
  // Offset 45 is the low byte of the count, enough for a total below 256.
  EXPECT_EQ(uint8_t(p.languages[0].subInfo[45]), p.languages[0].itemCount);
}

TEST(SubInfo, LongTextsAreCutTo255Bytes) {
  WorkDir dir;
  { std::ofstream("p.ini") << "[Track 1]\nEnglish=E1\n[E1]\nTitle=" << std::string(300, 'x') << "\nArtist=" << std::string(254, 'a') << "\xC3\xA9\n"; }
  CCdExtraProject p("p.ini", "x.bin", 0);
  Read(p);
  const std::string f = BuildSubInfo(p, p.languages[0], false, nullptr);
  const size_t track1 = f.find(std::string("\x01\x02" "01", 4));
  // 2 + 255 bytes is odd, hence the trailing zero.
  EXPECT_EQ(Item(f, 6, track1), "\x06\xFF" + std::string(255, 'x') + '\0');
  EXPECT_EQ(Item(f, 8, track1), "\x08\xFE" + std::string(254, 'a'));  // cut before a split character
}

TEST(SubInfo, InfoCdpTitleAndLanguageCodes) {
  WorkDir dir;
  // The field is always 16 characters; dropping the & leaves both spaces around it.
  EXPECT_EQ(InfoCdpTitle("Live & Loud!"), "LIVE  LOUD      ");
  EXPECT_EQ(InfoCdpTitle("a_very_long_title_indeed"), "A_VERY_LONG_TITL");
  {
    std::ofstream("p.ini") << "[global]\nAlbumTitle=Live & Loud!\n[Track 1]\nEnglish=E\nDE=D\n[E]\n[D]\n";
  }
  CCdExtraProject p("p.ini", "x.bin", 0);
  Read(p);
  uint8_t s[2048];
  MakeInfoCdp(p, s);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s), 28), "CD_PLUS 0100LIVE  LOUD      ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s) + 28, 6), std::string("\0\1\0\1\2\3", 6));
  // Each code is the key's first two letters in lower case, in entries 10 bytes apart.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s) + 48, 2), "en");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s) + 58, 2), "de");
}
