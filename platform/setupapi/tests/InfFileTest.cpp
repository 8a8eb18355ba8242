/*
 * Checks INF parsing through Parse, Value and Section: first the syntax on a small text, then
 * token expansion close to the size limit.
 */
#include <gtest/gtest.h>

#include "InfFile.h"
#include "setupapi.h"

namespace {

TEST(InfFile, SectionsKeysStringsAndQuotes) {
  setupapi::InfFile inf;
  // Covers a byte order mark, CRLF line ends, a comment after a value, and a semicolon and a comma
  // that quotes protect.
  ASSERT_EQ(inf.Parse("\xEF\xBB\xBF[version]\r\nclass = Net ; comment\r\nProvider=%P%\r\n"
                      "[Models]\r\n\"A; not a comment\" = Sec, \"ID,1\" , ID2\r\nReboot\r\n"
                      "[Strings]\r\nP=\"Varnu %x%\"\r\n"),
            setupapi::kOk);
  EXPECT_EQ(inf.Value("Version", "Class"), "Net");
  // %P% becomes "Varnu %x%", and the %x% that arrives with the value is not looked up again.
  EXPECT_EQ(inf.Value("VERSION", "provider"), "Varnu %x%") << "expanded once only";
  const setupapi::InfSection* models = inf.Section("models");
  ASSERT_NE(models, nullptr);
  ASSERT_EQ(models->entries.size(), 2u);
  EXPECT_EQ(models->entries[0].key, "A; not a comment");
  EXPECT_EQ(models->entries[0].fields, (std::vector<std::string>{"Sec", "ID,1", "ID2"}));
  EXPECT_EQ(models->entries[1].key, "");
  EXPECT_EQ(models->entries[1].fields, std::vector<std::string>{"Reboot"});
  EXPECT_EQ(inf.Parse("[]\n"), setupapi::kInfSyntax);
  EXPECT_EQ(inf.Parse("[A] trailing\n"), setupapi::kInfSyntax);
}

// An INF as large as the reader takes, with some 20,000 strings and 90,000 tokens: every token takes its
// value (names without regard to case; of a string named twice the last), an unknown token stays.
TEST(InfFile, ALargestFileExpandsEveryToken) {
  const int strings = 20000;
  std::string text = "[Version]\nClass=%S0%\n[Tokens]\n";
  std::string line;
  int tokens = 0;
  for (int i = 0; text.size() + line.size() < 700000; ++i, ++tokens) {
    // 7919 shares no factor with 20000, so the names run through all the strings before repeating:
    // s0, s7919, s15838 and so on.
    line += "%s" + std::to_string(i * 7919 % strings) + "%";
    // A token adds at most 8 characters, so a line ends at 4008 or fewer, below kMaxInfLine.
    if (line.size() > 4000) {
      text += line + "\n";
      line.clear();
    }
  }
  text += line + "\n[More]\nLast=%S19999%,%missing%,%%\n[Strings]\nS0=first\n";
  for (int i = 0; i < strings; ++i) text += "s" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  text += "s0=\"zero, last\"\n";
  ASSERT_LT(text.size(), setupapi::kMaxInfBytes);
  ASSERT_GT(tokens, 80000);
  setupapi::InfFile inf;
  ASSERT_EQ(inf.Parse(text), setupapi::kOk);
  EXPECT_EQ(inf.Value("Version", "Class"), "zero, last");
  const setupapi::InfSection* more = inf.Section("More");
  ASSERT_NE(more, nullptr);
  // "%%" stands for a single percent sign.
  EXPECT_EQ(more->entries[0].fields, (std::vector<std::string>{"v19999", "%missing%", "%"}));
  const setupapi::InfSection* lines = inf.Section("Tokens");
  ASSERT_NE(lines, nullptr);
  // "zero, last" (10) plus "v7919" (5) plus "v" makes the 16 characters; the comma inside the
  // value does not split the field.
  EXPECT_EQ(lines->entries[0].fields[0].substr(0, 16), "zero, lastv7919v");
  size_t expanded = 0;
  for (const setupapi::InfEntry& entry : lines->entries) expanded += entry.fields[0].find('%') == std::string::npos;
  EXPECT_EQ(expanded, lines->entries.size());
}

}  // namespace
