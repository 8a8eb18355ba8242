#include "TextFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "MessageService.h"
#include "ResStrings.h"
#include "ScopedEnv.h"

namespace {

class TextFormat : public ::testing::Test {
 protected:
  void SetUp() override { SetResourceLanguage("en"); }
};

TEST_F(TextFormat, QuoteStringDoublesEveryQuote) {
  CString out = "old";
  EXPECT_EQ(QuoteString("say \"hi\" \"\"", out), "say \"\"hi\"\" \"\"\"\"");
  EXPECT_EQ(QuoteString("", out), "");
  EXPECT_EQ(QuoteStringStatic("a\"b"), "a\"\"b");
  EXPECT_EQ(QuoteStringStatic(nullptr), "");
  // Long texts are quoted whole.
  const std::string longText(3000, '"');
  EXPECT_EQ(QuoteStringStatic(longText.c_str()).size(), 6000u);
}

TEST_F(TextFormat, GetNextTokenSplitsQuotedAndDoubledQuotes) {
  struct Case {
    const char* line;
    std::vector<std::string> tokens;  // an empty entry: the call gives 0 with an empty token
  } cases[] = {
      {"a \"b c\" d ", {"a", "b c", "d"}},
      {"  \"x \"\"y\"\" z\"  next", {"x \"y\" z", "next"}},
      {"say\"\"hi end", {"say\"hi", "end"}},
      {"\"\" after", {"", "after"}},
      {"\"\"\"\" q", {"\"\"", "q"}},
      {"\"open to end", {"open to end"}},
      {"tab\tsep", {"tab", "sep"}},
      {"\"trail \" \" \" end", {"trail ", " ", "end"}},
  };
  for (const Case& c : cases) {
    CString line = c.line, token;
    for (const std::string& expected : c.tokens) {
      EXPECT_EQ(GetNextToken(line, token), expected.empty() ? 0 : 1) << c.line;
      EXPECT_EQ(token, expected) << c.line;
    }
    EXPECT_EQ(GetNextToken(line, token), 0) << c.line;
    EXPECT_EQ(token, "") << c.line;
  }
}

TEST_F(TextFormat, GetNextTokenLeavesTheRestAfterTheToken) {
  CString line = "\"a b\"c d", token;
  EXPECT_EQ(GetNextToken(line, token), 1);
  EXPECT_EQ(token, "a b");
  EXPECT_EQ(line, "c d");
  line = "one two";
  GetNextToken(line, token);
  EXPECT_EQ(line, " two");
}

TEST_F(TextFormat, CleanScriptLine) {
  struct Case {
    const char* in;
    int result;
    const char* out;
  } cases[] = {
      {"  Name=x \t\n", 1, "Name=x "}, {"value\r\n", 1, "value "}, {"\n", 0, nullptr},
      {"   ", 0, nullptr},            {"# comment", 0, nullptr},  {"#", 0, nullptr},
      {"  #!kept \"a\"\n", 1, "kept \"a\" "}, {"#x!", 0, nullptr},
  };
  for (const Case& c : cases) {
    CString line = c.in;
    EXPECT_EQ(CleanScriptLine(line), c.result) << c.in;
    if (c.out) {
      EXPECT_EQ(line, c.out) << c.in;
    }
  }
}

TEST_F(TextFormat, FormatByteSize) {
  struct Case {
    ULONGLONG size;
    UINT flags;
    const char* sep;
    const char* text;
  } cases[] = {
      {0, 0, ".", "0 Bytes"},
      {1000, 0, ".", "1000 Bytes"},
      {1001, 0, ".", "0.97 KB"},
      {1536, 0, ".", "1.5 KB"},
      {1000000, 0, ".", "976 KB"},
      {1024000, 0, ".", "0.97 MB"},
      {734003200, 0, ".", "700 MB"},
      {1073741824, 0, ".", "1 GB"},
      {1048576000, 0, ".", "0.97 GB"},
      {1048575999, 0, ".", "1000 MB"},  // four decimals first: 999.99999… prints as 1000.0000
      {0x100000000ull, 0, ".", "4 GB"},
      {4700000000ull, 0, ".", "4.37 GB"},
      {1536, 0, ",", "1,5 KB"},
      {1536, 0, "", "1.5 KB"},
      {1536, 0, "\xC2\xB7x", "1\xC2\xB7" "5 KB"},  // first character only, kept whole
      {1536, 2, ".", "1.5 KB (1536 Bytes)"},
      {500, 2, ".", "500 Bytes"},
      {1536, 1, ".", "1536 Bytes"},
      {5000000000ull, 1, ".", "5000000000 Bytes"},
      {~0ull, 0, ".", ""},
  };
  for (const Case& c : cases) {
    CString out = "old";
    EXPECT_EQ(FormatByteSize(c.size, out, c.flags, c.sep), c.text) << c.size;
    EXPECT_EQ(out, c.text) << c.size;
  }
}

TEST_F(TextFormat, FormatByteSizeTakesTheLocaleSeparator) {
  CString out;
  EXPECT_EQ(FormatByteSize(DWORD(0xFFFFFFFF), DWORD(0xFFFFFFFF), out), "");
  CString low;
  EXPECT_EQ(FormatByteSize(DWORD(1536), DWORD(1), low, 0), FormatByteSize(0x100000600ull, out, 0, UserDecimalSeparator()));
  testsupport::ScopedLocale numeric(LC_NUMERIC);
  if (!numeric.Set("de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not generated";
  EXPECT_EQ(UserDecimalSeparator(), ",");
  EXPECT_EQ(FormatByteSize(1536ull, out), "1,5 KB");
}

TEST_F(TextFormat, SizeTextsComeFromTheLanguageTables) {
  SetResourceLanguage("fr");
  CString out;
  EXPECT_EQ(FormatByteSize(1536ull, out, 2, ","), "1,5 Ko (1536 octets)");
}

TEST_F(TextFormat, FormatBlockTime) {
  struct Case {
    DWORD blocks;
    BOOL frames;
    const char* text;
  } cases[] = {
      {0, FALSE, "00:00"},          {0, TRUE, "00:00:00"},        {76, TRUE, "00:01:01"},
      {405000, FALSE, "90:00"},     {409499, FALSE, "90:59"},     {409499, TRUE, "90:59:74"},
      {409500, FALSE, "01:31:00"},  {409574, TRUE, "01:31:00:74"}, {270000 * 3 + 4500 * 2 + 75 * 5 + 9, TRUE, "03:02:05:09"},
  };
  for (const Case& c : cases) {
    CString out;
    EXPECT_EQ(FormatBlockTime(out, c.blocks, c.frames), c.text) << c.blocks;
  }
}

TEST_F(TextFormat, FormatShareName) {
  CString out = "keep";
  EXPECT_EQ(FormatShareName(out, "\\\\SERVER\\PUBLIC\\dir", '\\'), 1);
  EXPECT_EQ(out, "Public on 'Server'");
  EXPECT_EQ(FormatShareName(out, "\\\\nas\\mEDIA", '\\'), 1);
  EXPECT_EQ(out, "Media on 'Nas'");
  EXPECT_EQ(FormatShareName(out, "//fileserver/Backup/x"), 1);
  EXPECT_EQ(out, "Backup on 'Fileserver'");
  out = "keep";
  for (const char* bad : {"\\\\server", "\\server\\share", "C:\\dir", ""}) {
    EXPECT_EQ(FormatShareName(out, bad, '\\'), 0) << bad;
    EXPECT_EQ(out, "keep") << bad;
  }
  EXPECT_EQ(FormatShareName(out, nullptr), 0);
}

TEST_F(TextFormat, ComputeCrc32MatchesTheReflectedCrcWithoutInversions) {
  // zlib.crc32(data, 0xFFFFFFFF) ^ 0xFFFFFFFF: the same table and polynomial, start 0, no final inversion.
  const std::string check = "123456789";
  EXPECT_EQ(ComputeCrc32(reinterpret_cast<const BYTE*>(check.data()), int(check.size())), 0x2DFD2D88u);
  const BYTE zeros[4] = {0, 0, 0, 0};
  EXPECT_EQ(ComputeCrc32(zeros, 4), 0u);  // starting at 0, zero bytes leave the sum at 0
  const BYTE ff[1] = {0xFF};
  EXPECT_EQ(ComputeCrc32(ff, 1), 0x2D02EF8Du);
  EXPECT_EQ(ComputeCrc32(ff, 0), 0u);
}

TEST_F(TextFormat, WriteFileLineWritesAndReportsFailures) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteFileLine(file, "Name=\"x\"\r\n"), 1);
  EXPECT_EQ(WriteFileLine(file, ""), 1);
  std::rewind(file);
  char buffer[64] = {};
  ASSERT_NE(std::fgets(buffer, sizeof buffer, file), nullptr);
  EXPECT_STREQ(buffer, "Name=\"x\"\r\n");
  std::fclose(file);

  ScopedScriptedMessages messages;
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "/dev/full missing";
  std::setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(WriteFileLine(full, "line\n", "project.cpj"), 0);
  std::fclose(full);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_NE(messages.Shown()[0].text.find("project.cpj"), std::string::npos);
  EXPECT_EQ(messages.Shown()[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
}

}  // namespace
