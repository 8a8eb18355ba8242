// Texts to packs and back, in every character code, and read by an outside CD-Text decoder.
#include <gtest/gtest.h>

#ifdef TESSARO_HAVE_LIBCDIO
#include <cdio/cdtext.h>
#endif

#include "cdtext.h"

using namespace cdtext;

namespace {

std::vector<Block> SampleBlocks() {
  Block english;
  english.firstTrack = 1;
  english.lastTrack = 12;
  english.copyright = 3;
  english.SetText(kTitle, 0, "A Collection of Rather Long Names for Testing");
  english.SetText(kPerformer, 0, "The Testers");
  english.SetText(kDiscId, 0, "CAT-0042");
  english.SetText(kUpcIsrc, 0, "0123456789012");
  for (int t = 1; t <= 12; ++t) {
    english.SetText(kTitle, t, "Track number " + std::to_string(t) + (t % 3 == 0 ? " with a long subtitle" : ""));
    english.SetText(kPerformer, t, t < 6 ? "The Testers" : "Guest Band");  // repeats go out as TAB
    if (t != 7) english.SetText(kUpcIsrc, t, "DEA1B23456" + std::to_string(10 + t));
  }
  english.SetText(kMessage, 4, "Message");

  Block german;
  german.language = language::kGerman;
  german.firstTrack = 1;
  german.lastTrack = 12;
  german.SetText(kTitle, 0, "Grüße aus Köln");
  german.SetText(kTitle, 5, "Straßenbahn");
  german.SetText(kSongwriter, 5, "Müller");

  Block japanese;
  japanese.language = language::kJapanese;
  japanese.characterCode = kMsJis;
  japanese.firstTrack = 1;
  japanese.lastTrack = 12;
  japanese.SetText(kTitle, 0, "テスト盤 Vol 1");
  japanese.SetText(kTitle, 1, "最初の曲");
  japanese.SetText(kTitle, 2, "最初の曲");

  Block ascii;
  ascii.language = language::kFrench;
  ascii.characterCode = kAscii;
  ascii.firstTrack = 1;
  ascii.lastTrack = 12;
  ascii.SetText(kTitle, 12, "Derniere");
  return {english, german, japanese, ascii};
}

// The fullwidth forms the double-byte block stores ASCII in.
std::string Fullwidth(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == ' ') out += "\xE3\x80\x80";
    else if (static_cast<unsigned char>(c) < 0x80) {
      const char32_t cp = char32_t(c) - 0x21 + 0xFF01;
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else out += c;
  }
  return out;
}

}  // namespace

TEST(CdTextRoundTrip, EveryBlockTypeTrackAndCharacterCodeComesBack) {
  const std::vector<Block> blocks = SampleBlocks();
  std::vector<uint8_t> packs;
  ASSERT_EQ(BuildPacks(blocks, packs), BuildError::kNone);
  ParseReport report;
  const std::vector<Block> read = ParsePacks(packs.data(), packs.size(), &report);
  EXPECT_EQ(report.badCrc + report.badHeader + report.brokenTexts + report.droppedTexts, 0);
  ASSERT_EQ(read.size(), blocks.size());
  for (size_t b = 0; b < blocks.size(); ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(read[b].language, blocks[b].language);
    EXPECT_EQ(read[b].characterCode, blocks[b].characterCode);
    EXPECT_EQ(read[b].copyright, blocks[b].copyright);
    EXPECT_EQ(read[b].firstTrack, blocks[b].firstTrack);
    EXPECT_EQ(read[b].lastTrack, blocks[b].lastTrack);
    EXPECT_TRUE(read[b].hasSizeInfo);
    if (blocks[b].characterCode == kMsJis) {
      ASSERT_EQ(read[b].items.size(), blocks[b].items.size());
      for (size_t i = 0; i < blocks[b].items.size(); ++i) {
        EXPECT_EQ(read[b].items[i].text, Fullwidth(blocks[b].items[i].text));
      }
    } else {
      EXPECT_EQ(read[b].items, blocks[b].items);
    }
  }
}

// What is read from a disc is written back as the same blocks: a block whose tracks start above 1 keeps
// the text of its first track, and a double-byte block holding single-byte ASCII reads as the full-width
// text that is written back for it.
TEST(CdTextRoundTrip, ReadTextsWriteBackUnchanged) {
  Block later;
  later.firstTrack = 3;
  later.lastTrack = 5;
  later.SetText(kTitle, 0, "Disc");
  for (int t = 3; t <= 5; ++t) later.SetText(kTitle, uint8_t(t), "Track " + std::to_string(t));
  later.SetText(kPerformer, 3, "First");

  Block japanese;
  japanese.characterCode = kMsJis;
  japanese.language = language::kJapanese;
  japanese.SetText(kTitle, 0, "\u30C6\u30B9\u30C8");  // three double-byte characters
  std::vector<uint8_t> jisPacks;
  ASSERT_EQ(BuildPacks({japanese}, jisPacks), BuildError::kNone);
  // The last character becomes the bytes "AB", as a disc may hold them.
  ASSERT_EQ(jisPacks[8], 0x83);
  jisPacks[8] = 'A';
  jisPacks[9] = 'B';
  const uint16_t crc = PackCrc(jisPacks.data());
  jisPacks[16] = uint8_t(crc >> 8);
  jisPacks[17] = uint8_t(crc);

  std::vector<uint8_t> laterPacks;
  ASSERT_EQ(BuildPacks({later}, laterPacks), BuildError::kNone);
  for (const std::vector<uint8_t>& disc : {laterPacks, jisPacks}) {
    const std::vector<Block> read = ParsePacks(disc.data(), disc.size());
    std::vector<uint8_t> written;
    ASSERT_EQ(BuildPacks(read, written), BuildError::kNone);
    const std::vector<Block> again = ParsePacks(written.data(), written.size());
    ASSERT_EQ(again.size(), read.size());
    EXPECT_EQ(again[0].items, read[0].items);
  }
  EXPECT_EQ(ParsePacks(laterPacks.data(), laterPacks.size())[0].items, later.items);
  EXPECT_EQ(ParsePacks(jisPacks.data(), jisPacks.size())[0].Text(kTitle, 0), "\u30C6\u30B9\uFF21\uFF22");
}

TEST(CdTextRoundTrip, FitsExactly253TextPacksInABlockAndRefusesOneByteMore) {
  Block block;
  block.SetText(kTitle, 0, std::string(253 * 12 - 2, 'x'));  // + NUL + empty track 1 text
  std::vector<uint8_t> packs;
  ASSERT_EQ(BuildPacks({block}, packs), BuildError::kNone);
  EXPECT_EQ(packs.size(), 256 * kPackBytes);
  EXPECT_EQ(packs[255 * kPackBytes + 2], 255);
  EXPECT_EQ(ParsePacks(packs.data(), packs.size())[0].Text(kTitle, 0), block.Text(kTitle, 0));

  block.SetText(kTitle, 0, std::string(253 * 12 - 1, 'x'));
  std::vector<uint8_t> untouched{1, 2, 3};
  EXPECT_EQ(BuildPacks({block}, untouched), BuildError::kTooMuchText);
  EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(CdTextRoundTrip, RefusesBlocksItCannotEncode) {
  auto one = [](auto change) {
    Block b;
    b.firstTrack = 1;
    b.lastTrack = 3;
    change(b);
    return std::vector<Block>{b};
  };
  struct Case {
    const char* what;
    std::vector<Block> blocks;
    BuildError error;
  } cases[] = {
      {"no block", {}, BuildError::kNoBlocks},
      {"nine blocks", std::vector<Block>(9), BuildError::kNoBlocks},
      {"first track 0", one([](Block& b) { b.firstTrack = 0; }), BuildError::kBadTrackRange},
      {"last before first", one([](Block& b) { b.firstTrack = 4; }), BuildError::kBadTrackRange},
      {"last track 100", one([](Block& b) { b.lastTrack = 100; }), BuildError::kBadTrackRange},
      {"track outside", one([](Block& b) { b.SetText(kTitle, 4, "x"); }), BuildError::kTrackOutOfRange},
      {"binary pack type", one([](Block& b) { b.SetText(kTocInfo, 0, "x"); }), BuildError::kBadPackType},
      {"disc id on a track", one([](Block& b) { b.SetText(kDiscId, 1, "x"); }), BuildError::kBadPackType},
      {"control character", one([](Block& b) { b.SetText(kTitle, 1, "a\tb"); }), BuildError::kUnencodable},
      {"not Latin-1", one([](Block& b) { b.SetText(kTitle, 1, "€"); }), BuildError::kUnencodable},
      {"invalid UTF-8", one([](Block& b) { b.SetText(kTitle, 1, "\xC3"); }), BuildError::kUnencodable},
      {"accent in ASCII", one([](Block& b) { b.characterCode = kAscii; b.SetText(kTitle, 1, "é"); }),
       BuildError::kUnencodable},
      {"half-width kana in MS-JIS", one([](Block& b) { b.characterCode = kMsJis; b.SetText(kTitle, 1, "ｶ"); }),
       BuildError::kUnencodable},
      {"unknown character code", one([](Block& b) { b.characterCode = CharacterCode(0x81); b.SetText(kTitle, 1, "a"); }),
       BuildError::kUnencodable},
      {"99 long titles", one([](Block& b) {
         b.lastTrack = 99;
         for (int t = 1; t <= 99; ++t) b.SetText(kTitle, t, std::string(30, char('a' + t % 26)));
       }),
       BuildError::kTooMuchText},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> packs;
    EXPECT_EQ(BuildPacks(c.blocks, packs), c.error) << c.what;
    EXPECT_TRUE(packs.empty()) << c.what;
  }
}

TEST(CdTextRoundTrip, OutsideDecoderReadsOurPacks) {
#ifndef TESSARO_HAVE_LIBCDIO
  GTEST_SKIP() << "libcdio is not installed";
#else
  std::vector<Block> blocks = SampleBlocks();
  blocks.resize(2);  // the decoder converts ISO 8859-1 blocks
  std::vector<uint8_t> packs;
  ASSERT_EQ(BuildPacks(blocks, packs), BuildError::kNone);
  cdtext_t* text = cdtext_init();
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(cdtext_data_init(text, packs.data(), packs.size()), 0);
  EXPECT_EQ(cdtext_get_first_track(text), 1);
  EXPECT_EQ(cdtext_get_last_track(text), 12);
  ASSERT_TRUE(cdtext_select_language(text, CDTEXT_LANGUAGE_ENGLISH));
  EXPECT_STREQ(cdtext_get_const(text, CDTEXT_FIELD_TITLE, 0), blocks[0].Text(kTitle, 0).c_str());
  for (int t = 1; t <= 12; ++t) {
    EXPECT_STREQ(cdtext_get_const(text, CDTEXT_FIELD_TITLE, t), blocks[0].Text(kTitle, t).c_str()) << t;
    EXPECT_STREQ(cdtext_get_const(text, CDTEXT_FIELD_PERFORMER, t), blocks[0].Text(kPerformer, t).c_str()) << t;
  }
  ASSERT_TRUE(cdtext_select_language(text, CDTEXT_LANGUAGE_GERMAN));
  EXPECT_STREQ(cdtext_get_const(text, CDTEXT_FIELD_TITLE, 0), "Grüße aus Köln");
  EXPECT_STREQ(cdtext_get_const(text, CDTEXT_FIELD_TITLE, 5), "Straßenbahn");
  cdtext_destroy(text);
#endif
}

TEST(CdTextLanguage, LocaleNamesMapToBlockLanguageCodes) {
  struct {
    const char* locale;
    uint8_t code;
  } cases[] = {{"en_US.UTF-8", 0x09}, {"de_DE.UTF-8", 0x08}, {"fr", 0x0F}, {"it_IT", 0x15}, {"es-ES", 0x0A},
               {"ja_JP.eucJP", 0x69}, {"C", 0x00}, {"POSIX", 0x00}, {"", 0x00}, {"xx_YY", 0x00}};
  for (const auto& c : cases) EXPECT_EQ(LanguageCodeForLocale(c.locale), c.code) << c.locale;
}
