#include <gtest/gtest.h>

#include "RtfText.h"

namespace {

TEST(RtfText, TextWithoutItsFormatting) {
  struct Case {
    const char* rtf;
    const char* text;
  };
  const Case cases[] = {
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0\\fs20 Hello\\par World}",
       "Hello\nWorld"},
      {"{\\rtf1 a\\tab b\\line c}", "a\tb\nc"},
      {"{\\rtf1 caf\\'e9 \\\\ \\{x\\}}", "caf\xC3\xA9 \\ {x}"},
      {"{\\rtf1\\uc1 \\u8364?uro \\u-4064?}", "\xE2\x82\xAC" "uro \xEF\x80\xA0"},
      {"{\\rtf1{\\*\\generator Writer;}{\\info{\\title T}}{\\pict 0123}Body}", "Body"},
      {"{\\rtf1 {\\b bold} plain\r\n text}", "bold plain text"},
      {"{\\rtf1 unterminated \\", "unterminated "},
      {"Plain notice\nText", "Plain notice\nText"},
  };
  for (const Case& c : cases) EXPECT_EQ(RtfToPlainText(c.rtf), c.text) << c.rtf;
  EXPECT_TRUE(IsRtfText("{\\rtf1}"));
  EXPECT_FALSE(IsRtfText(" {\\rtf1}"));
  // Deep nesting ends in text left out, not in a crash.
  EXPECT_EQ(RtfToPlainText("{\\rtf1 x" + std::string(100000, '{') + "y"), "x");
}

}  // namespace
