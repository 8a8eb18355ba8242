/*
 * Checks that each resource language has the same text ids as English, in the same order, and that
 * none of those texts is empty.
 */
#include <gtest/gtest.h>

#include "ResStrings.h"
#include "XtraStrings.h"

TEST(XtraStrings, EveryLanguageHasEveryText) {
  const std::vector<UINT> english = ResStringIds("en");
  ASSERT_FALSE(english.empty());
  for (const std::string& lang : ResourceLanguages()) {
    EXPECT_EQ(ResStringIds(lang), english) << "language " << lang;
    for (UINT id : english) EXPECT_FALSE(LoadResStringIn(lang, id).empty()) << lang << " " << id;
  }
  EXPECT_EQ(LoadResStringIn("en", xtra::IDS_TOO_MANY_TRACKS), "Too many tracks for Enhanced CD");
}
