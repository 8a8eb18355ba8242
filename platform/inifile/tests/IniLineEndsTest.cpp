// Lines end at LF, CR LF or CR alone, for every reader of INI files and projects.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "IniDocument.h"
#include "IniEncoding.h"
#include "IniLines.h"
#include "TestEnv.h"
#include "inifile.h"

namespace {

std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    const ini::TextLine line = ini::NextLine(text, pos);
    lines.push_back(std::string(line.text) + "|" + std::string(line.eol == "\r\n" ? "CRLF" : line.eol == "\n" ? "LF" : line.eol == "\r" ? "CR" : ""));
  }
  return lines;
}

TEST(IniLineEnds, EveryLineEndEndsALine) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a|CRLF", "b|CRLF"}},
      {"a\nb", {"a|LF", "b|"}},
      {"a\rb\r", {"a|CR", "b|CR"}},
      {"a\r\rb\n\r\n", {"a|CR", "|CR", "b|LF", "|CRLF"}},
      {"a\n\rb", {"a|LF", "|CR", "b|"}},
      {"\r", {"|CR"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.text), c.lines) << c.text;
  EXPECT_EQ(ini::WholeLinesLength("a\rb\rc"), 4u);
  EXPECT_EQ(ini::WholeLinesLength("abc"), 0u);
}

TEST(IniLineEnds, ADocumentOfCrLinesReadsItsKeysAndWritesBackItsBytes) {
  const std::string bytes = "[A]\rKey=one\r\r[B]\rOther=two\rLast=three";
  ini::IniDocument doc = ini::IniDocument::Parse(bytes);
  EXPECT_EQ(doc.Find("A", "Key"), "one");
  EXPECT_EQ(doc.Find("B", "Last"), "three");
  EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(doc.Serialize(), bytes);
  ASSERT_TRUE(doc.Set("A", "New", "x"));
  EXPECT_EQ(doc.Serialize(), "[A]\rKey=one\rNew=x\r\r[B]\rOther=two\rLast=three");
}

TEST(IniLineEnds, TheUtf8MarkIsFoundBehindCrLineEnds) {
  EXPECT_TRUE(ini::CarriesUtf8Mark("[Tessaro Project]\rEncoding=UTF-8\rDescription=x\r"));
  EXPECT_FALSE(ini::IsWindows1252Text("[Tessaro Project]\rEncoding=UTF-8\rName=\xE9\r"));
  EXPECT_TRUE(ini::IsWindows1252Text("[Tessaro Project]\rName=\xE9\r"));
}

TEST(IniLineEnds, ProfileReadsAndStreamReadsTakeCrLines) {
  const std::string path = testsupport::MakeTempDir("ends") + "/cr.ini";
  ASSERT_TRUE(testsupport::WriteFile(path, "[S]\rFirst=1\rSecond=2\r\n[T]\nThird=3"));
  char value[16];
  for (const char* key : {"First", "Second"}) {
    ASSERT_GT(GetPrivateProfileString("S", key, "", value, sizeof value, path.c_str()), 0u) << key;
  }
  EXPECT_STREQ(value, "2");
  GetPrivateProfileString("T", "Third", "", value, sizeof value, path.c_str());
  EXPECT_STREQ(value, "3");

  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<std::string> lines;
  for (std::string line; ini::ReadTextLine(file, line);) lines.push_back(line);
  std::fclose(file);
  EXPECT_EQ(lines, (std::vector<std::string>{"[S]", "First=1", "Second=2", "[T]", "Third=3"}));
}

}  // namespace
