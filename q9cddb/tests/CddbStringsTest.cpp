/*
 * Checks that the resource languages carry the same string ids as English with no empty text, and
 * that FormatText fills placeholders from a list of strings.
 */
#include <gtest/gtest.h>

#include "CddbText.h"
#include "ResStrings.h"

namespace {

TEST(CddbStrings, EveryLanguageHasEveryText) {
  const std::vector<UINT> english = ResStringIds("en");
  ASSERT_FALSE(english.empty());
  for (const std::string& lang : ResourceLanguages()) {
    EXPECT_EQ(ResStringIds(lang), english) << "language " << lang;
    for (UINT id : english) EXPECT_FALSE(LoadResStringIn(lang, id).empty()) << lang << " " << id;
  }
}

TEST(CddbStrings, FormattingFillsInOrderAndIsBounded) {
  EXPECT_EQ(q9cddb::FormatText("!Connecting to %s failed: %d", {"host", "111"}), "!Connecting to host failed: 111");
  // A placeholder without an argument becomes empty text, and %% becomes one percent sign.
  EXPECT_EQ(q9cddb::FormatText("%u of %u, 100%%", {"1"}), "1 of , 100%");
  EXPECT_EQ(q9cddb::FormatText("%s", {std::string(5000, 'x')}).size(), 1023u);
  // The expected text below is English, so the language is fixed first.
  SetResourceLanguage("en");
  EXPECT_EQ(q9cddb::FormatText(q9cddb::LoadModuleString(21111), {"user", "proxy"}),
            " user:\r\nPassword required for proxy ");
}

}  // namespace
