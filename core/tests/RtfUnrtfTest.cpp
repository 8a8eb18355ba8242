// Our RTF reader and unrtf read the same text from a notice body and from the About text of every
// language.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "OutsideTools.h"
#include "ResStrings.h"
#include "RtfText.h"
#include "TestEnv.h"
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

}  // namespace
