// The texts the protocol carries, read with their bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "CddbEntry.h"

namespace {

// The title ahead of the first DISCID is dropped, so ttitle[0] is "One". Repeated keys are joined:
// TTITLE1 gives "Two" + " and a half", EXTD gives "ex" + "tended", while DISCID values get a comma
// between them. Titles with the index 5, -1 or x, or with no equals sign, leave the count at 3.
TEST(CddbEntry, EntryReadingAndTitleSplit) {
  CddbDisc disc{};
  disc.size = sizeof disc;
  bool sawDiscId = false;
  q9cddb::ParseXmcdEntry(&disc,
                         "TTITLE0=before any DISCID\n"
                         "# Track frame offsets:\n#\t150\n#  9000\n# 20000\n#\n# Disc length: 300 seconds\n"
                         "DISCID=0A0B0C0D\nDISCID=1a2b3c4d\n"
                         "DTITLE=The Artist   /   The Title  \r\n"
                         "TTITLE0=One\nTTITLE1=Two\nTTITLE2=Three\nTTITLE1= and a half\n"
                         "TTITLE5=skipped\nTTITLE-1=skipped\nTTITLEx=skipped\nTTITLE3\n"
                         "EXTD=ex\nEXTD=tended\nEXTT2=note\n",
                         sawDiscId);
  EXPECT_TRUE(sawDiscId);
  EXPECT_EQ(disc.offsets[0], 150u);
  EXPECT_EQ(disc.offsets[2], 20000u);
  EXPECT_EQ(disc.length, 300u);
  EXPECT_STREQ(disc.discIds, "0A0B0C0D,1a2b3c4d");
  ASSERT_EQ(disc.tracks, 3);
  EXPECT_STREQ(disc.ttitle[0], "One");
  EXPECT_STREQ(disc.ttitle[1], "Two and a half");
  EXPECT_STREQ(disc.extd, "extended");
  EXPECT_STREQ(disc.extt[2], "note");
  // A track without an EXTT line keeps a null pointer, so readers of extt must test each entry.
  EXPECT_EQ(disc.extt[0], nullptr);
  // The split is a separate step after parsing, because DTITLE too may be spread over several
  // lines. It also trims the blanks around both halves and the carriage return at the end.
  q9cddb::SplitDiscTitle(&disc);
  EXPECT_STREQ(disc.artist, "The Artist");
  EXPECT_STREQ(disc.title, "The Title");
  q9cddb::FreeDiscTexts(&disc);

  // SplitDiscTitle takes the joined text from artist. Without a slash the text stays there, and
  // title still becomes a string rather than null, which EXPECT_STREQ would not accept here.
  CddbDisc plain{};
  q9cddb::AppendText(&plain.artist, "No Slash Here");
  q9cddb::SplitDiscTitle(&plain);
  EXPECT_STREQ(plain.artist, "No Slash Here");
  EXPECT_STREQ(plain.title, "");
  q9cddb::FreeDiscTexts(&plain);
}

// offsets has 100 slots, 99 tracks and the lead-out, so 99 is the most a record can describe. The
// 300 titles and 150 offset lines run past that on purpose; index 98 is the last one kept.
TEST(CddbEntry, TrackTitlesStopAtNinetyNine) {
  std::string entry = "DISCID=01020304\n";
  for (int i = 0; i < 300; ++i) entry += "TTITLE" + std::to_string(i) + "=t\nEXTT" + std::to_string(i) + "=e\n";
  for (int i = 0; i < 150; ++i) entry += "#\t" + std::to_string(i) + "\n";
  CddbDisc disc{};
  bool saw = false;
  q9cddb::ParseXmcdEntry(&disc, "# Track frame offsets:\n" + entry, saw);
  EXPECT_EQ(disc.tracks, 99);
  EXPECT_STREQ(disc.ttitle[98], "t");
  EXPECT_STREQ(disc.extt[98], "e");
  q9cddb::FreeDiscTexts(&disc);
}

TEST(CddbEntry, CandidateAndSiteLines) {
  struct CandidateCase {
    std::string line;
    bool ok;
    std::string category, id, description;
  } candidates[] = {
      {"rock 12021502 Artist / Title", true, "rock", "12021502", "Artist / Title"},
      {"misc 0a0b0c0d", true, "misc", "0a0b0c0d", ""},
      {"rock", false, "", "", ""},
      {"rock 1202", false, "", "", ""},
      {" 12021502 x", false, "", "", ""},
      {"rock zzzzzzzz Title", false, "", "", ""},
      {"soundtrack 12021502 " + std::string(400, 'd'), true, "soundtrack", "12021502", std::string(255, 'd')},
      // The category goes into the next request: only the database's own words are taken.
      {std::string(100, 'c') + " 12021502 x", false, "", "", ""},
      {"rock&cmd=x 12021502 x", false, "", "", ""},
      {"Rock 12021502 x", false, "", "", ""},
  };
  // An id needs eight hexadecimal digits, so "1202" and "zzzzzzzz" are refused, while a missing
  // description is accepted. The 400 letters are cut to 255, which leaves room for the terminator
  // in description[256].
  for (const CandidateCase& c : candidates) {
    CddbCandidate candidate;
    ASSERT_EQ(q9cddb::ParseCandidateLine(c.line, candidate), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(candidate.category, c.category);
    EXPECT_EQ(candidate.discId, c.id);
    EXPECT_EQ(candidate.description, c.description);
  }

  // The protocol word is matched without regard to case, and the location is the rest of the line
  // with its blanks and commas.
  q9cddb::CddbSite site;
  ASSERT_TRUE(q9cddb::ParseSiteLine("cddb.example.org CDDBP 888 - N000.00 W000.00 Some place, far away", site));
  EXPECT_EQ(site.protocol, 1u);
  EXPECT_EQ(site.port, 888u);
  EXPECT_EQ(site.address, "");
  EXPECT_EQ(site.location, "Some place, far away");
  // A site needs a location behind its coordinates, and a port that fits 16 bits, which 99999999
  // does not.
  EXPECT_FALSE(q9cddb::ParseSiteLine("cddb.example.org cddbp 888 - N000.00 W000.00", site));
  EXPECT_FALSE(q9cddb::ParseSiteLine("cddb.example.org cddbp 99999999 - N000.00 W000.00 x", site));
}

}  // namespace

#include "Base64.h"

namespace {

// Three bytes become four characters; one byte left over ends in two equals signs, two bytes end
// in one. The 0xff byte checks that characters are not taken as negative numbers.
TEST(CddbBase64, KnownVectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
      {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}, {"\xff\xfe\x00", "//4="}};
  // plain is a C string here, so the last vector stops at its zero byte and only two bytes are
  // encoded, giving "//4=".
  for (const auto& [plain, encoded] : vectors) EXPECT_EQ(q9cddb::Base64Encode(plain), encoded) << plain;
  // With the length given, the zero byte counts as data and the third byte fills the group, so
  // there is no padding.
  EXPECT_EQ(q9cddb::Base64Encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

}  // namespace
