// Our RTF reader and unrtf read the same text from a notice body and from the About text of every
// language.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "OutsideTools.h"
#include "ResStrings.h"
#include "RtfText.h"
#include "TestEnv.h"
#include "Utf8.h"
#include "proc.h"

namespace {

// Words only: unrtf lays out tabs and paragraph ends its own way.
std::string Words(const std::string& text) {
  std::istringstream in(text);
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

// unrtf's text output (Latin-1) without its heading, as UTF-8 words.
std::string UnrtfWords(const std::string& rtf) {
  const std::string path = testsupport::MakeTempDir("rtf") + "/sample.rtf";
  testsupport::WriteFile(path, rtf);
  std::string out;
  if (proc::RunProgramOutput({"unrtf", "--text", path}, out, 1 << 20) != 0) return "<unrtf failed>";
  std::string body, line;
  std::istringstream lines(out);
  while (std::getline(lines, line))
    if (line.rfind("###", 0) != 0 && line.find_first_not_of('-') != std::string::npos) body += line + "\n";
  std::string utf8;
  for (unsigned char c : body) {
    if (c < 0x80) {
      utf8 += char(c);
    } else {
      utf8 += char(0xC0 | (c >> 6));
      utf8 += char(0x80 | (c & 0x3F));
    }
  }
  return Words(utf8);
}

// unrtf's HTML output as UTF-8 words: tags left out, character references read (the named ones it writes for
// the code page's bytes 0x80-0x9f and numbered ones for everything else beyond ASCII).
std::string UnrtfHtmlWords(const std::string& rtf) {
  const std::string path = testsupport::MakeTempDir("rtf") + "/sample.rtf";
  testsupport::WriteFile(path, rtf);
  std::string out;
  if (proc::RunProgramOutput({"unrtf", "--html", path}, out, 1 << 20) != 0) return "<unrtf failed>";
  // The text follows the translation comment (unrtf leaves "<body>" out of some documents).
  const size_t end = out.find("</body>");
  const size_t comment = end == std::string::npos ? end : out.rfind("-->", end);
  if (comment == std::string::npos) return "<no body>";
  const size_t body = comment + 3 - 6;  // as if "<body>" ended there
  static const std::map<std::string, char32_t> kNamed = {
      {"euro", 0x20AC},  {"sbquo", 0x201A}, {"fnof", 0x0192},  {"bdquo", 0x201E},  {"hellip", 0x2026},
      {"dagger", 0x2020}, {"Dagger", 0x2021}, {"circ", 0x02C6}, {"permil", 0x2030}, {"Scaron", 0x0160},
      {"lsaquo", 0x2039}, {"OElig", 0x0152}, {"Zcaron", 0x017D}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
      {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"bull", 0x2022},  {"ndash", 0x2013},  {"mdash", 0x2014},
      {"tilde", 0x02DC},  {"trade", 0x2122}, {"scaron", 0x0161}, {"rsaquo", 0x203A}, {"oelig", 0x0153},
      {"zcaron", 0x017E}, {"Yuml", 0x0178},  {"amp", '&'},       {"lt", '<'},         {"gt", '>'}};
  std::string text;
  for (size_t i = body + 6; i < end; ++i) {
    if (out[i] == '<') {
      i = out.find('>', i);
      text += ' ';
      continue;
    }
    const size_t semi = out[i] == '&' ? out.find(';', i) : std::string::npos;
    if (semi == std::string::npos || semi > end) {
      text += out[i];
      continue;
    }
    const std::string name = out.substr(i + 1, semi - i - 1);
    char32_t code = 0;
    if (name.size() > 1 && name[0] == '#') code = char32_t(std::strtoul(name.c_str() + 1, nullptr, 10));
    else if (auto it = kNamed.find(name); it != kNamed.end()) code = it->second;
    if (code == 0) return "<unknown reference " + name + ">";
    AppendUtf8(text, code);
    i = semi;
  }
  return Words(text);
}

TEST(RtfText, UnrtfReadsTheSameText) {
  TESSARO_REQUIRE_TOOL("unrtf");
  const std::string notice =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red200\\green0\\blue0;}"
      "\\f0\\fs24{\\b New version}\\par\\pard A {\\i newer} release is "
      "{\\ul available}\\tab now.\\par{\\cf1\\fs18 Caf\\'e9 \\'fcber na\\'efve}\\par}";
  EXPECT_EQ(Words(RtfToPlainText(notice)), UnrtfWords(notice));
  for (const char* language : {"en", "de", "fr", "it", "es"}) {
    const std::string about = LoadResStringIn(language, 6070010);
    ASSERT_FALSE(about.empty()) << language;
    EXPECT_EQ(Words(RtfToPlainText(about)), UnrtfWords(about)) << language;
  }
}

// The bytes 0x80-0x9f of code page 1252 and the pairs of the double-byte code pages read as unrtf reads them.
TEST(RtfText, UnrtfReadsTheSameCodePages) {
  TESSARO_REQUIRE_TOOL("unrtf");
  std::string western = "{\\rtf1\\ansi\\ansicpg1252\\deff0 ";
  for (int b = 0x80; b <= 0x9F; ++b) {
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;  // unassigned
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\'%02x ", b);
    western += escape;
  }
  western += "}";
  const std::vector<std::string> texts = {
      western,
      "{\\rtf1\\ansi\\ansicpg932\\deff0 \\'83\\'65\\'83\\'58\\'83\\'67 \\'93\\'fa\\'96\\'7b\\'8c\\'ea}",
      "{\\rtf1\\ansi\\ansicpg936\\deff0 \\'d6\\'d0\\'ce\\'c4 \\'b2\\'e2\\'ca\\'d4}",
      "{\\rtf1\\ansi\\ansicpg949\\deff0 \\'c7\\'d1\\'b1\\'db}",
      "{\\rtf1\\ansi\\ansicpg950\\deff0 \\'a4\\'a4\\'a4\\'e5}"};
  // Characters only: unrtf drops the blank after a "\\'hh" escape.
  auto letters = [](std::string words) {
    std::erase(words, ' ');
    return words;
  };
  for (const std::string& rtf : texts)
    EXPECT_EQ(letters(Words(RtfToPlainText(rtf))), letters(UnrtfHtmlWords(rtf))) << rtf;
}

// Hebrew and Vietnamese, directly and through a font's character set: what we read, written back in the
// code page by iconv, gives the bytes of the text again (unrtf holds back a letter in these code pages
// itself, so iconv is the outside reader here).
TEST(RtfText, IconvWritesBackTheBytesOfHebrewAndVietnamese) {
  TESSARO_REQUIRE_TOOL("iconv");
  struct Case {
    const char* codePage;
    std::string header;
  };
  const std::string hebrew = "\xf9\xec\xe5\xed \xe1\xc8\xf8\xe0\xf9\xc4\xe9\xfa";
  const std::string vietnamese = "Ti\xea\xf2ng Vi\xea\xf2t c\xf3 d\xe2\xecu";
  const Case cases[] = {
      {"CP1255", "{\\rtf1\\ansi\\ansicpg1255\\deff0 "},
      {"CP1258", "{\\rtf1\\ansi\\ansicpg1258\\deff0 "},
      {"CP1255", "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset177 David;}}\\f1 "},
      {"CP1258", "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset163 Tahoma;}}\\f1 "},
  };
  for (const Case& c : cases) {
    const std::string bytes = std::string(c.codePage) == "CP1255" ? hebrew : vietnamese;
    std::string rtf = c.header;
    for (unsigned char b : bytes) {
      char escape[8];
      std::snprintf(escape, sizeof escape, b < 0x80 ? "%c" : "\\'%02x", b);
      rtf += escape;
    }
    rtf += "}";
    const std::string path = testsupport::MakeTempDir("rtf") + "/read.txt";
    ASSERT_TRUE(testsupport::WriteFile(path, RtfToPlainText(rtf)));
    std::string back;
    ASSERT_EQ(proc::RunProgramOutput({"iconv", "-f", "UTF-8", "-t", c.codePage, path}, back, 1 << 20), 0) << rtf;
    EXPECT_EQ(back, bytes) << rtf;
  }
}

}  // namespace
