// Name order, Pascal strings, Mac Roman text, dates and attribute letters.
#include <gtest/gtest.h>

#include <cstring>

#include "hfsvol.h"

namespace {

std::basic_string<BYTE> P(const char* text) {
  std::basic_string<BYTE> p(1, BYTE(std::strlen(text)));
  p.append(reinterpret_cast<const BYTE*>(text), std::strlen(text));
  return p;
}

TEST(HfsNames, OrderFoldsCaseAndKeepsAccentsApart) {
  struct Case {
    const char *a, *b;
    int want;
  } cases[] = {
      {"readme", "README", 0},
      {"\x86" "ber", "\x9F" "ber", 0},    // Ü and ü: the same letter in two cases
      {"\x86" "ber", "uber", 1},          // Ü sorts right after U
      {"\x86" "ber", "ubes", 1},
      {"\x86" "ber", "Vber", -1},
      {"abc", "abcd", -1},
      {"`", "A", 1},                   // the grave accent sorts among the A's
      {"`", "B", -1},
      {"a", "\x87", -1},               // á after a, before b
      {"\x87", "b", -1},
      {"", "", 0},
      {"Zeta", "alpha", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareHfsNames(P(c.a).data(), P(c.b).data()), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(CompareHfsNames(P(c.b).data(), P(c.a).data()), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(HfsNames, PascalStringsMacRomanDatesAndAttributes) {
  BYTE p[32];
  CStrToPStr(p, "a name longer than thirty-one characters");
  EXPECT_EQ(p[0], 31);
  char c[256];
  PStrToCStr(p, c);
  EXPECT_STREQ(c, "a name longer than thirty-one c");

  CString text = "Caf\x8E \xA5";
  MacRomanToAnsi(text);
  EXPECT_EQ(text, "Caf\xC3\xA9 \xE2\x80\xA2");

  CString date;
  MacDateText(0, date);
  EXPECT_EQ(date, "1970-01-01 00:00");
  MacDateText(2082844800u + 86400u * 365 + 3600 * 13 + 60 * 5, date);
  EXPECT_EQ(date, "1971-01-01 13:05");

  CString attrs;
  HfsAttrText(attrs, 0x4000 | 0x8000, 0x01);
  EXPECT_EQ(attrs, "HAR");
  HfsAttrText(attrs, 0, 0x82);  // thread-record and used bits are not the lock
  EXPECT_EQ(attrs, "");
}

}  // namespace

namespace {

// Names written as UTF-8 come back as the Mac Roman bytes the volume holds; text that is no UTF-8, or holds
// a character Mac Roman lacks, is refused and left to the caller.
TEST(HfsNames, Utf8TextBecomesMacRomanBytes) {
  struct Case {
    const char* utf8;
    bool taken;
    const char* roman;
  };
  const Case cases[] = {
      {"plain name", true, "plain name"},
      {"Caf\xC3\xA9 \xE2\x80\xA2", true, "Caf\x8E \xA5"},
      {"\xE2\x82\xAC \xEF\xA3\xBF", true, "\xDB \xF0"},  // euro sign, the Apple logo of the private use area
      {"Caf\x8E", false, ""},                          // Mac Roman bytes of an older project
      {"\xC0\xAF", false, ""},                          // an overlong form
      {"\xC3", false, ""},                              // cut short
      {"\xC4\x81", false, ""},                          // a with macron: no Mac Roman character
  };
  for (const Case& c : cases) {
    CString out = "unchanged";
    EXPECT_EQ(Utf8ToMacRoman(c.utf8, out), c.taken) << c.utf8;
    EXPECT_EQ(out, c.taken ? CString(c.roman) : CString("unchanged")) << c.utf8;
  }
  // Every byte but NUL goes there and back.
  CString all;
  for (int b = 1; b < 256; ++b) all += char(b);
  CString text = all, back;
  MacRomanToAnsi(text);
  ASSERT_TRUE(Utf8ToMacRoman(text, back));
  EXPECT_EQ(back, all);
}

}  // namespace
