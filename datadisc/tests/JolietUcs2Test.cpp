// Joliet names are UCS-2 wherever the tree takes them: from the program's texts and from the directory
// records of a previous session. A character outside the BMP is one "_".
#include <vector>

#include "TreeFixture.h"
#include "Unicode.h"

namespace {
bool HasSurrogate(const char16_t* s) {
  for (; s && *s; ++s)
    if (*s >= 0xD800 && *s <= 0xDFFF) return true;
  return false;
}
}  // namespace

TEST_F(TreeTest, JolietNamesHoldNoSurrogates) {
  EXPECT_EQ(AnsiToWide("a\xF0\x9F\x98\x80" "b"), u"a_b");

  // A Joliet folder record whose name holds a surrogate pair (U+1F600), as another program may write it.
  const std::vector<char16_t> name = {u'x', char16_t(0xD83D), char16_t(0xDE00), u'y'};
  std::vector<BYTE> rec(33);
  rec[25] = 0x02;
  rec[32] = BYTE(2 * name.size());
  for (char16_t c : name) rec.insert(rec.end(), {BYTE(c >> 8), BYTE(c)});
  rec.push_back(0);
  rec[0] = BYTE(rec.size());
  auto* d = new CFsDirEntry(rec.data(), rec.size(), root, TRUE, FSR_ISO | FSR_JOLIET | FSR_UTF16);
  EXPECT_FALSE(HasSurrogate(d->GetJolietNameW()));
  EXPECT_EQ(d->GetJolietName(), "x_y");

  // Renamed from the program's text.
  ASSERT_TRUE(d->SetName("\xF0\x9F\x98\x80 folder", TRUE));
  EXPECT_FALSE(HasSurrogate(d->GetJolietNameW()));
  EXPECT_EQ(d->GetJolietName(), "_ folder");
}

// The tree and the formatter read a malformed name alike: one U+FFFD for each byte that starts no
// character, so both see the same name.
TEST(JolietNames, MalformedUtf8DecodedAsTheFormatterDoes) {
  const struct {
    const char* text;
    const char16_t* wide;
  } cases[] = {
      {"\xE0\x80" "A", u"\uFFFD\uFFFDA"},          // overlong lead and its continuation byte
      {"x\xE4\xBC", u"x\uFFFD\uFFFD"},             // cut at the end
      {"\xED\xA0\x80!", u"\uFFFD\uFFFD\uFFFD!"},  // an encoded surrogate
      {"\xC3\xA9t\xE9", u"\u00E9t\uFFFD"},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    std::u16string formatter;
    for (size_t i = 0; i < text.size();) formatter += char16_t(lumvol::NextUtf8(text.data(), text.size(), i));
    EXPECT_EQ(formatter, c.wide) << text;
    EXPECT_EQ(AnsiToWide(text), c.wide) << text;
  }
}
