#include <gtest/gtest.h>

#include "InfFile.h"
#include "setupapi.h"

namespace {

TEST(InfFile, SectionsKeysStringsAndQuotes) {
  setupapi::InfFile inf;
  ASSERT_EQ(inf.Parse("\xEF\xBB\xBF[version]\r\nclass = Net ; comment\r\nProvider=%P%\r\n"
                      "[Models]\r\n\"A; not a comment\" = Sec, \"ID,1\" , ID2\r\nReboot\r\n"
                      "[Strings]\r\nP=\"Varnu %x%\"\r\n"),
            setupapi::kOk);
  EXPECT_EQ(inf.Value("Version", "Class"), "Net");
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

}  // namespace
