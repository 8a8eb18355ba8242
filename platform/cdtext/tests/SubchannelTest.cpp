// Packs as lead-in R-W data and back, and the entry points of the disc image code.
#include <gtest/gtest.h>

#include <cstring>

#include "CdTextTestUtil.h"
#include "cdtext.h"
#include "q9cdtext.h"

using namespace cdtext;
using namespace cdtext_test;

namespace {

std::vector<uint8_t> SamplePacks(int tracks) {
  Block english;
  english.lastTrack = static_cast<uint8_t>(tracks);
  english.SetText(kTitle, 0, "Disc");
  english.SetText(kPerformer, 0, "Artist");
  for (int t = 1; t <= tracks; ++t) english.SetText(kTitle, t, "Song " + std::to_string(t));
  Block german = english;
  german.language = language::kGerman;
  german.SetText(kTitle, 0, "Scheibe");
  german.SetText(kTitle, 1, "Lied");
  std::vector<uint8_t> packs;
  EXPECT_EQ(BuildPacks({english, german}, packs), BuildError::kNone);
  return packs;
}

}  // namespace

TEST(CdTextSubchannel, SymbolsAreSixBitsOfThePackMostSignificantFirst) {
  const std::vector<uint8_t> pack = Pack(0x80, 0x01, 0x02, 0x03, "ABCDEFGHIJKL");
  const std::vector<uint8_t> data = PacksToSubchannel(pack.data(), pack.size());
  ASSERT_EQ(data.size(), 4 * kSymbolsPerPack);  // one pack repeated to fill a 96-byte block
  for (size_t k = 0; k < 24; ++k) {
    uint8_t expected = 0;
    for (size_t bit = 0; bit < 6; ++bit) {
      const size_t n = 6 * k + bit;
      expected = static_cast<uint8_t>((expected << 1) | ((pack[n / 8] >> (7 - n % 8)) & 1));
    }
    EXPECT_EQ(data[k], expected) << k;
  }
  for (size_t r = 1; r < 4; ++r) EXPECT_EQ(std::memcmp(data.data(), data.data() + r * 24, 24), 0);
}

TEST(CdTextSubchannel, OneCycleComesBackFromAnyNumberOfRepeatsAndDamagedCopies) {
  for (int tracks : {1, 2, 3, 7}) {
    const std::vector<uint8_t> packs = SamplePacks(tracks);
    const std::vector<uint8_t> cycle = PacksToSubchannel(packs.data(), packs.size());
    ASSERT_FALSE(cycle.empty());
    EXPECT_EQ(cycle.size() % kSubchannelBlockBytes, 0u);
    std::vector<uint8_t> leadIn;
    for (int r = 0; r < 50; ++r) Append(leadIn, cycle);
    leadIn[5] ^= 0x01;  // the first copy of pack 0 is damaged
    leadIn.resize(leadIn.size() - 7);
    EXPECT_EQ(SubchannelToPacks(leadIn.data(), leadIn.size()), packs) << tracks;
  }
  EXPECT_TRUE(PacksToSubchannel(nullptr, 0).empty());
  const std::vector<uint8_t> packs = SamplePacks(1);
  EXPECT_TRUE(PacksToSubchannel(packs.data(), packs.size() - 1).empty());
  const std::vector<uint8_t> zeros(960, 0);
  EXPECT_TRUE(SubchannelToPacks(zeros.data(), zeros.size()).empty());
}

TEST(CdTextEntryPoints, PrefixedBlocksConvertAndParseAsTheImageCodeCallsThem) {
  const std::vector<uint8_t> packs = SamplePacks(3);
  const std::vector<uint8_t> block = AddReadTocPrefix(packs.data(), packs.size());
  ASSERT_EQ(block.size(), packs.size() + 4);
  EXPECT_EQ((block[0] << 8) | block[1], int(packs.size() + 2));
  EXPECT_EQ(block[2] | block[3], 0);

  DWORD dataBytes = 0;
  const DWORD symbols = static_cast<DWORD>(packs.size() * 4 / 3);
  BYTE* data = Q9CDTEXT_PacksToData(symbols, &dataBytes, block.data());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(dataBytes % 96, 0u);
  DWORD packBytes = 0;
  BYTE* back = Q9CDTEXT_DataToPacks(data, dataBytes, &packBytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(back, back + packBytes), packs);
  Q9CDTEXT_FreeBlock(back);
  Q9CDTEXT_FreeBlock(data);
  EXPECT_EQ(Q9CDTEXT_PacksToData(symbols + 4, &dataBytes, block.data()), nullptr) << "count disagrees";
  EXPECT_EQ(dataBytes, 0u);

  CDTEXT_ENTRY* entries = Q9CDTEXT_ParsePacks(block.data(), static_cast<DWORD>(block.size()));
  ASSERT_NE(entries, nullptr);
  std::vector<std::string> seen;
  for (const CDTEXT_ENTRY* e = entries; e != nullptr; e = e->next) {
    if (e->kind == CDTEXT_KIND_SIZEINFO) {
      seen.push_back(std::to_string(e->block) + " size " + std::to_string(e->text[CDTEXT_SIZEINFO_LANGUAGE]));
    } else {
      seen.push_back(std::to_string(e->block) + " " + std::to_string(e->kind) + " " + std::to_string(e->track) + " " +
                     e->text);
    }
  }
  Q9CDTEXT_FreeEntries(entries);
  const std::vector<std::string> expected = {
      "0 0 0 Disc",    "0 0 1 Song 1", "0 0 2 Song 2", "0 0 3 Song 3", "0 1 0 Artist", "0 size 9",
      "1 0 0 Scheibe", "1 0 1 Lied",   "1 0 2 Song 2", "1 0 3 Song 3", "1 1 0 Artist", "1 size 8"};
  EXPECT_EQ(seen, expected);

  EXPECT_EQ(Q9CDTEXT_ParsePacks(block.data(), static_cast<DWORD>(block.size() - 1)), nullptr) << "prefix too long";
  EXPECT_EQ(Q9CDTEXT_ParsePacks(nullptr, 0), nullptr);
}

TEST(CdTextEntryPoints, LongTextsAreCutOnACharacterBoundary) {
  Block block;
  block.SetText(kTitle, 1, std::string(400, 'a'));
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "é";
  block.SetText(kTitle, 0, accents);
  std::vector<uint8_t> packs;
  ASSERT_EQ(BuildPacks({block}, packs), BuildError::kNone);
  const std::vector<uint8_t> prefixed = AddReadTocPrefix(packs.data(), packs.size());
  CDTEXT_ENTRY* entries = Q9CDTEXT_ParsePacks(prefixed.data(), static_cast<DWORD>(prefixed.size()));
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(std::string(entries->text), accents.substr(0, 308));
  EXPECT_EQ(std::string(entries->next->text), std::string(308, 'a'));
  Q9CDTEXT_FreeEntries(entries);
}

TEST(CdTextEntryPoints, OnlyPacksThatPassTheirCrcBecomeLeadInData) {
  std::vector<uint8_t> packs = SamplePacks(2);
  const size_t count = packs.size() / kPackBytes;
  ASSERT_GE(count, 3u);
  std::vector<uint8_t> valid(packs.begin() + kPackBytes, packs.end());
  packs[16] ^= 0x55;  // the first pack's CRC fails
  auto toData = [](const std::vector<uint8_t>& p) {
    const std::vector<uint8_t> block = AddReadTocPrefix(p.data(), p.size());
    DWORD bytes = 0;
    BYTE* data = Q9CDTEXT_PacksToData(static_cast<DWORD>(p.size() * 4 / 3), &bytes, block.data());
    std::vector<uint8_t> out = data ? std::vector<uint8_t>(data, data + bytes) : std::vector<uint8_t>();
    Q9CDTEXT_FreeBlock(data);
    return out;
  };
  EXPECT_EQ(toData(packs), PacksToSubchannel(valid.data(), valid.size()));
  for (size_t i = 0; i < count; ++i) packs[i * kPackBytes + 17] ^= 0x01;
  EXPECT_TRUE(toData(packs).empty()) << "no pack passes: no lead-in data";
}
