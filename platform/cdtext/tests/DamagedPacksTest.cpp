// Damaged, foreign and hostile pack data: refused or skipped, never read out of bounds.
#include <gtest/gtest.h>

#include <random>

#include "CdTextTestUtil.h"
#include "cdtext.h"

using namespace cdtext;
using namespace cdtext_test;

namespace {

std::vector<uint8_t> ThreeTitles() {
  Block block;
  block.firstTrack = 1;
  block.lastTrack = 3;
  block.SetText(kTitle, 0, "Album");
  block.SetText(kTitle, 1, "One song with a title over several packs");  // packs 0-4
  block.SetText(kTitle, 2, "Two");
  block.SetText(kTitle, 3, "Three");
  std::vector<uint8_t> packs;
  EXPECT_EQ(BuildPacks({block}, packs), BuildError::kNone);
  return packs;
}

void Resign(uint8_t* pack) {
  const uint16_t crc = BitwiseCrc(pack, 16);
  pack[16] = static_cast<uint8_t>(crc >> 8);
  pack[17] = static_cast<uint8_t>(crc);
}

}  // namespace

TEST(CdTextDamaged, BadCrcDropsOnlyTheTextsThatPackCarried) {
  std::vector<uint8_t> packs = ThreeTitles();
  packs[2 * kPackBytes + 6] ^= 0x20;  // middle of track 1's title
  ParseReport report;
  const std::vector<Block> blocks = ParsePacks(packs.data(), packs.size(), &report);
  EXPECT_EQ(report.badCrc, 1);
  EXPECT_EQ(report.brokenTexts, 1);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Text(kTitle, 0), "Album");
  EXPECT_EQ(blocks[0].Text(kTitle, 1), "");
  EXPECT_EQ(blocks[0].Text(kTitle, 2), "Two");
  EXPECT_EQ(blocks[0].Text(kTitle, 3), "Three");
}

TEST(CdTextDamaged, SequenceNumberTakenTwiceKeepsTheFirstAndCountsTheSecond) {
  std::vector<uint8_t> packs = ThreeTitles();
  std::vector<uint8_t> twice = packs;
  Append(twice, packs);  // a second identical cycle is no fault
  ParseReport report;
  EXPECT_EQ(ParsePacks(twice.data(), twice.size(), &report)[0].Text(kTitle, 2), "Two");
  EXPECT_EQ(report.badHeader, 0);

  std::vector<uint8_t> clash(packs.begin(), packs.begin() + kPackBytes);
  clash[5] = 'X';
  Resign(clash.data());
  Append(packs, clash);
  ParsePacks(packs.data(), packs.size(), &report);
  EXPECT_EQ(report.badHeader, 1);
}

TEST(CdTextDamaged, OutOfRangeHeadersAndSizeInformationAreRefused) {
  // Extension flag set, a type below 0x80, a size record with last track 100, a lone block 7.
  std::vector<uint8_t> packs;
  Append(packs, Pack(0x80, 0x81, 0, 0x00, std::string("ext\0", 4)));
  Append(packs, Pack(0x12, 0, 1, 0x00, "low"));
  Append(packs, Pack(0x80, 0, 0, 0x70, std::string("Seven\0", 6)));
  Append(packs, Pack(0x8F, 0, 1, 0x70, std::string("\x00\x01\x64", 3)));
  Append(packs, Pack(0x8F, 1, 2, 0x70, ""));
  Append(packs, Pack(0x8F, 2, 3, 0x70, ""));
  ParseReport report;
  const std::vector<Block> blocks = ParsePacks(packs.data(), packs.size(), &report);
  EXPECT_EQ(report.badHeader, 2);
  ASSERT_EQ(blocks.size(), 8u);
  for (int b = 0; b < 7; ++b) EXPECT_TRUE(blocks[b].items.empty());
  EXPECT_FALSE(blocks[7].hasSizeInfo);
  EXPECT_EQ(blocks[7].Text(kTitle, 0), "Seven");
}

TEST(CdTextDamaged, TextsThatNeverEndOrPassTrack99AreDropped) {
  std::vector<uint8_t> packs;
  Append(packs, Pack(0x80, 98, 0, 0x00, std::string("ab\0cd\0ef\0", 9)));  // tracks 98, 99, 100
  Append(packs, Pack(0x81, 0, 1, 0x00, "unterminated"));
  Append(packs, Pack(0x81, 0, 2, 0x0C, "still going."));
  ParseReport report;
  const std::vector<Block> blocks = ParsePacks(packs.data(), packs.size(), &report);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Text(kTitle, 98), "ab");
  EXPECT_EQ(blocks[0].Text(kTitle, 99), "cd");
  EXPECT_EQ(report.droppedTexts, 1);
  EXPECT_EQ(report.brokenTexts, 1);
  EXPECT_EQ(blocks[0].Text(kPerformer, 0), "");
}

TEST(CdTextDamaged, PacksStartingMidTextAreSkippedToTheNextText) {
  std::vector<uint8_t> packs;
  Append(packs, Pack(0x80, 2, 0, 0x05, std::string("lost\0Three\0\0", 12)));  // starts inside track 2
  Append(packs, Pack(0x80, 3, 1, 0x00, std::string("\t\0", 2)));            // restates track 3: the first reading stays
  ParseReport report;
  const std::vector<Block> blocks = ParsePacks(packs.data(), packs.size(), &report);
  EXPECT_EQ(blocks[0].Text(kTitle, 2), "");
  EXPECT_EQ(blocks[0].Text(kTitle, 3), "Three");
  EXPECT_EQ(report.brokenTexts, 1);
}

TEST(CdTextDamaged, RandomPacksWithValidCrcsNeverReadOutOfBounds) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    const size_t count = rng() % 600;
    std::vector<uint8_t> packs(count * kPackBytes + rng() % kPackBytes);  // with a partial pack
    for (auto& b : packs) b = static_cast<uint8_t>(rng());
    for (size_t i = 0; i < count; ++i) {
      uint8_t* p = packs.data() + i * kPackBytes;
      p[0] = static_cast<uint8_t>(0x80 | (p[0] & 0x0F));
      if (rng() % 2) p[1] &= 0x7F;
      if (rng() % 2) p[2] &= 0x0F;
      if (rng() % 3 == 0) std::fill(p + 4 + rng() % 12, p + 16, 0);
      Resign(p);
    }
    ParseReport report;
    const std::vector<Block> blocks = ParsePacks(packs.data(), packs.size(), &report);
    EXPECT_LE(blocks.size(), size_t(kMaxBlocks));
    EXPECT_EQ(report.packs, int(count));
    (void)SubchannelToPacks(packs.data(), packs.size());
  }
  EXPECT_TRUE(ParsePacks(nullptr, 100).empty());
}
