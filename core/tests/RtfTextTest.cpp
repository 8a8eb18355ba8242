#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      // A notice from a Windows editor: code page 1252 when none is declared, else the declared one.
      {"{\\rtf1\\ansi it\\'92s \\'93q\\'94 \\'96 5\\'80 caf\\'e9}",
       "it\u2019s \u201Cq\u201D \u2013 5\u20AC caf\u00E9"},
      {"{\\rtf1\\ansi\\ansicpg1251 \\'c4\\'e0 \\'96}", "\u0414\u0430 \u2013"},
      {"{\\rtf1\\ansi\\ansicpg9999 \\'80\\'e9}", "\u20AC\u00E9"},
      // Double-byte code pages: pairs of escapes, a pair split over a line end, a second byte written as it
      // is, half-width katakana as single bytes; an orphaned first byte shows nothing.
      {"{\\rtf1\\ansi\\ansicpg932 \\'83\\'65\\'83\\'58\r\n\\'83\\'67 \\'82a \\'b1 \\'83\\par x}",
       "\u30C6\u30B9\u30C8 \uFF22 \uFF71 \nx"},
      {"{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0\\'ce\\'c4}", "\u4E2D\u6587"},
      {"{\\rtf1\\ansi\\ansicpg949 \\'c7\\'d1}", "\uD55C"},
      {"{\\rtf1\\ansi\\ansicpg950 \\'a4\\'a4}", "\u4E2D"},
      // A Unicode escape's fallback is skipped by bytes of the code page (\ucN): a double-byte fallback as
      // escapes, with a second byte written as it is, or as raw bytes; a control word is one unit and the
      // end of a group ends the skip.
      {"{\\rtf1\\ansi\\uc2\\u26085\\'93\\'fa\\u26412\\'96\\'7b\\u-30050\\'8c\\'ea x}", "\u65E5\u672C\u8A9E x"},
      {"{\\rtf1\\ansi\\ansicpg932\\uc2\\u26085\\'93\\'fa\\u26412\\'96\\'7b\\u-30050\\'8c\\'ea x}",
       "\u65E5\u672C\u8A9E x"},
      {"{\\rtf1\\ansi\\ansicpg932\\uc2\\u65314\\'82a after}", "\uFF22 after"},
      {"{\\rtf1\\ansi\\ansicpg932\\uc2\\u26085 \x93\xfa next}", "\u65E5 next"},
      {"{\\rtf1\\uc2\\u8364\\emdash\\'3fx}", "\u20ACx"},
      {"{\\rtf1\\uc2{\\u8364?}x\\u8364 ab}", "\u20ACx\u20AC"},
      // Hebrew and Vietnamese: every letter, the marks after their letters as they stand.
      {"{\\rtf1\\ansi\\ansicpg1255 \\'f9\\'ec\\'e5\\'ed}", "\u05E9\u05DC\u05D5\u05DD"},
      {"{\\rtf1\\ansi\\ansicpg1255 \\'e1\\'c8\\'f8\\'e0\\'f9\\'c4\\'e9\\'fa}",
       "\u05D1\u05B8\u05E8\u05D0\u05E9\u05B4\u05D9\u05EA"},
      {"{\\rtf1\\ansi\\ansicpg1258 Vi\\'ea\\'f2t Nam \\'e0}", "Vi\u00EA\u0323t Nam \u00E0"},
      // A font's character set decides the code page of its text, within its group; \\plain goes back to
      // the default font.
      {"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset177 David;}"
       "{\\f2\\fnil\\fcharset163 Tahoma;}{\\f3\\fnil\\fcharset128 MS Mincho;}}"
       "caf\\'e9 {\\f1 \\'f9\\'ec\\'e5\\'ed} \\'e9 {\\f2 Vi\\'ea\\'f2t} {\\f3 \\'83\\'65} \\f1 \\'e0\\plain \\'e0}",
       "caf\u00E9 \u05E9\u05DC\u05D5\u05DD \u00E9 Vi\u00EA\u0323t \u30C6 \u05D0\u00E0"},
      {"{\\rtf1\\ansi\\deff1{\\fonttbl{\\f1\\fcharset204 Arial Cyr;}}\\'c4\\'e0}", "\u0414\u0430"},
      // Characters beyond 0xFFFF as surrogate pairs; a half without the other shows nothing.
      {"{\\rtf1\\uc1 \\u-10179?\\u-8704? x}", "\U0001F600 x"},
      {"{\\rtf1\\uc1 a\\u-10179?b\\u-8704?c}", "abc"},
      // Bytes above 0x7f written as they are: read in the code page, never passed on as broken UTF-8.
      {"{\\rtf1\\ansi caf\xE9 5\x80}", "caf\u00E9 5\u20AC"},
      {"{\\rtf1\\ansi\\ansicpg932 \x83\x65\x83\x58}", "\u30C6\u30B9"},
  };
  for (const Case& c : cases) EXPECT_EQ(RtfToPlainText(c.rtf), c.text) << c.rtf;
  EXPECT_TRUE(IsRtfText("{\\rtf1}"));
  EXPECT_FALSE(IsRtfText(" {\\rtf1}"));
  // Deep nesting ends in text left out, not in a crash.
  EXPECT_EQ(RtfToPlainText("{\\rtf1 x" + std::string(100000, '{') + "y"), "x");
}

}  // namespace

namespace {

TEST(RtfText, RunsKeepTheTextFormatting) {
  const std::vector<RtfRun> runs = ParseRtf(
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\\fs20 Plain {\\b Bold \\i both}"
      "\\par{\\ul under}\\ulnone  {\\cf1\\fs32 red}{\\cf2 navy}\\tab{\\object{\\objdata 0102} hidden}{\\field{\\*\\fldinst "
      "HYPERLINK x}{\\fldrslt shown}}}");
  std::string text;
  for (const RtfRun& r : runs) text += r.text;
  EXPECT_EQ(text, "Plain Bold both\nunder rednavy\tshown");
  auto find = [&](const char* t) {
    for (const RtfRun& r : runs)
      if (r.text == t) return r;
    ADD_FAILURE() << "no run " << t;
    return RtfRun{};
  };
  EXPECT_TRUE(find("Bold ").bold);
  EXPECT_FALSE(find("Bold ").italic);
  EXPECT_TRUE(find("both").bold && find("both").italic);
  EXPECT_TRUE(find("under").underline);
  EXPECT_EQ(find("red").color, 0xFF0000);
  EXPECT_EQ(find("red").halfPoints, 32);
  EXPECT_EQ(find("navy").color, 0x000080);
  EXPECT_EQ(find("navy").halfPoints, 20);
}

TEST(RtfText, HtmlEscapesTextAndCarriesTheFormatting) {
  EXPECT_EQ(RtfToHtml("{\\rtf1 a<b> & {\\b c}\\par d}"),
            "<div style=\"white-space: pre-wrap\">a&lt;b&gt; &amp; <span style=\"font-weight: bold\">c</span><br/>d</div>");
  EXPECT_EQ(RtfToHtml("<i>not rtf</i>\nx"), "<div style=\"white-space: pre-wrap\">&lt;i&gt;not rtf&lt;/i&gt;<br/>x</div>");
}

}  // namespace
