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
