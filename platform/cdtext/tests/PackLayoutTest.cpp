// Pack bytes against the MMC CD-TEXT layout: CRC, headers, text spreading, TAB and size information.
#include <gtest/gtest.h>

#include "CdTextTestUtil.h"
#include "cdtext.h"

using namespace cdtext;
using namespace cdtext_test;

TEST(CdTextPackLayout, CrcMatchesPublishedPacksAndBitwiseCrc) {
  // Size-information packs as read from pressed discs.
  const char* known[] = {
      "8f 00 2a 00 01 01 03 00 06 05 04 05 07 06 01 02 48 65",
      "8f 01 2b 00 00 00 00 00 00 00 06 03 2c 00 00 00 c0 20",
      "8f 02 2c 00 00 00 00 00 09 00 00 00 00 00 00 00 11 45",
      "8F 00 2B 00 01 01 0D 03 0C 0C 00 00 00 00 01 00 7B 3D",
  };
  for (const char* hex : known) {
    const std::vector<uint8_t> pack = Hex(hex);
    ASSERT_EQ(pack.size(), kPackBytes);
    EXPECT_TRUE(PackCrcValid(pack.data())) << hex;
    EXPECT_EQ(PackCrc(pack.data()), BitwiseCrc(pack.data(), 16)) << hex;
    EXPECT_EQ(PackCrc(pack.data()), (pack[16] << 8) | pack[17]) << hex;
  }
}

TEST(CdTextPackLayout, ReadsThePublishedSizeInformation) {
  std::vector<uint8_t> packs = Hex("8f 00 2a 00 01 01 03 00 06 05 04 05 07 06 01 02 48 65");
  Append(packs, Hex("8f 01 2b 00 00 00 00 00 00 00 06 03 2c 00 00 00 c0 20"));
  Append(packs, Hex("8f 02 2c 00 00 00 00 00 09 00 00 00 00 00 00 00 11 45"));
  const std::vector<Block> blocks = ParsePacks(packs.data(), packs.size());
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(blocks[0].hasSizeInfo);
  EXPECT_EQ(blocks[0].characterCode, kAscii);
  EXPECT_EQ(blocks[0].firstTrack, 1);
  EXPECT_EQ(blocks[0].lastTrack, 3);
  EXPECT_EQ(blocks[0].copyright, 0);
  EXPECT_EQ(blocks[0].language, language::kEnglish);
}

TEST(CdTextPackLayout, BuildsTheExpectedPackSequence) {
  Block block;
  block.firstTrack = 1;
  block.lastTrack = 2;
  block.SetText(kTitle, 0, "Disc Title");
  block.SetText(kTitle, 1, "First Song");
  block.SetText(kTitle, 2, "First Song");  // same as track 1: sent as TAB
  std::vector<uint8_t> packs;
  ASSERT_EQ(BuildPacks({block}, packs), BuildError::kNone);

  std::vector<uint8_t> expected;
  Append(expected, Pack(0x80, 0, 0, 0x00, std::string("Disc Title\0F", 12)));
  Append(expected, Pack(0x80, 1, 1, 0x01, std::string("irst Song\0\t\0", 12)));  // 1 character before
  Append(expected, Pack(0x8F, 0, 2, 0x00, std::string("\x00\x01\x02\x00\x02\x00\x00\x00\x00\x00\x00\x00", 12)));
  Append(expected, Pack(0x8F, 1, 3, 0x00, std::string("\x00\x00\x00\x00\x00\x00\x00\x03\x04\x00\x00\x00", 12)));
  Append(expected, Pack(0x8F, 2, 4, 0x00, std::string("\x00\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00\x00", 12)));
  EXPECT_EQ(packs, expected);
}

TEST(CdTextPackLayout, LongTextsCountCharacterPositionsUpTo15AndBlocksNumberTheirPacks) {
  Block english;
  english.SetText(kTitle, 0, std::string(40, 'a'));  // packs at positions 0, 12, 24 (→15), 36 (→15)
  english.SetText(kTitle, 1, "b");
  Block german = english;
  german.language = language::kGerman;
  std::vector<uint8_t> packs;
  ASSERT_EQ(BuildPacks({english, german}, packs), BuildError::kNone);
  ASSERT_EQ(packs.size() % kPackBytes, 0u);
  const size_t perBlock = 4 + 3;  // 43 bytes of title stream, then size information
  ASSERT_EQ(packs.size(), 2 * perBlock * kPackBytes);
  const uint8_t positions[] = {0, 12, 15, 15};
  for (size_t b = 0; b < 2; ++b) {
    for (size_t i = 0; i < perBlock; ++i) {
      const uint8_t* p = packs.data() + (b * perBlock + i) * kPackBytes;
      EXPECT_EQ(p[2], i) << "sequence counted per block";
      EXPECT_EQ((p[3] >> 4) & 7, b);
      EXPECT_EQ(p[16] << 8 | p[17], BitwiseCrc(p, 16));
      if (i < 4) {
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[3] & 0x0F, positions[i]);
      }
    }
  }
  // Size information of block 1: last sequence numbers and languages of both blocks.
  const uint8_t* info1 = packs.data() + (2 * perBlock - 2) * kPackBytes + 4;  // bytes 12-23
  EXPECT_EQ(info1[8], 6);
  EXPECT_EQ(info1[9], 6);
  const uint8_t* info2 = packs.data() + (2 * perBlock - 1) * kPackBytes + 4;  // bytes 24-35
  EXPECT_EQ(info2[4], language::kEnglish);
  EXPECT_EQ(info2[5], language::kGerman);
}

TEST(CdTextPackLayout, DoubleByteBlocksSetDbccAndCountCharacters) {
  Block block;
  block.characterCode = kMsJis;
  block.language = language::kJapanese;
  block.SetText(kTitle, 0, "日本語のタイトル");  // 8 characters, 16 bytes
  block.SetText(kTitle, 1, "曲");
  block.SetText(kUpcIsrc, 1, "JPABC0000001");  // always single-byte
  std::vector<uint8_t> packs;
  ASSERT_EQ(BuildPacks({block}, packs), BuildError::kNone);
  const uint8_t* second = packs.data() + kPackBytes;
  EXPECT_EQ(second[0], 0x80);
  EXPECT_EQ(second[3], 0x80 | 6) << "DBCC bit and 6 characters before";
  const uint8_t* isrc = packs.data() + 3 * kPackBytes;
  EXPECT_EQ(isrc[0], 0x8E);
  EXPECT_EQ(isrc[3] & 0x80, 0);
}
