#include "RtfText.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>

#include <map>

#include "Utf8.h"

namespace {

constexpr long kDefaultCodePage = 1252;  // Western, what an RTF text without "\ansicpg" means

bool IsDoubleByteCodePage(long codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// The characters of bytes 0x80-0xff in a Windows code page (0: unassigned) and, in the double-byte code pages
// (932, 936, 949, 950), which of them lead a pair; false when the system does not know the code page. Only
// those have lead bytes: the converters of 1255 (Hebrew) and 1258 (Vietnamese) hold a letter back for a
// combining mark that may follow, and give it when the conversion ends.
bool ReadCodePage(long codePage, char32_t (&upper)[128], bool (&lead)[128]) {
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const bool doubleByte = IsDoubleByteCodePage(codePage);
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in[1] = {char(b)};
    unsigned char out[4] = {};
    char* src = in;
    char* dst = reinterpret_cast<char*>(out);
    size_t srcLeft = 1, dstLeft = sizeof out;
    errno = 0;
    const bool converted = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1);
    const bool incomplete = !converted && errno == EINVAL;
    if (!doubleByte && converted && srcLeft == 0) iconv(cd, nullptr, nullptr, &dst, &dstLeft);  // the held letter
    const bool ok = converted && srcLeft == 0 && dstLeft == 0;
    lead[b - 0x80] = doubleByte && incomplete;  // an incomplete sequence: the first byte of a pair
    upper[b - 0x80] = ok ? char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 : 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return true;
}

class CodePageTable {
 public:
  CodePageTable() = default;
  CodePageTable(const CodePageTable&) = delete;
  CodePageTable& operator=(const CodePageTable&) = delete;
  ~CodePageTable() { ClosePairs(); }

  char32_t Char(long codePage, unsigned char byte) {
    if (byte < 0x80) return byte;
    Select(codePage);
    return upper_[byte - 0x80];
  }
  bool IsLead(long codePage, unsigned char byte) {
    if (byte < 0x80) return false;
    Select(codePage);
    return lead_[byte - 0x80];
  }
  // The character of a double-byte pair; 0 when the pair means nothing.
  char32_t Pair(long codePage, unsigned char first, unsigned char second) {
    Select(codePage);
    if (pairs_ == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[2] = {char(first), char(second)};
    unsigned char out[4] = {};
    char* src = in;
    char* dst = reinterpret_cast<char*>(out);
    size_t srcLeft = 2, dstLeft = sizeof out;
    const bool ok = iconv(pairs_, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) && dstLeft == 0 && srcLeft == 0;
    iconv(pairs_, nullptr, nullptr, nullptr, nullptr);
    return ok ? char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 : 0;
  }

 private:
  void Select(long codePage) {
    if (filled_ && codePage == codePage_) return;
    codePage_ = codePage;
    filled_ = true;
    ClosePairs();
    long used = codePage;
    if (!ReadCodePage(codePage, upper_, lead_)) {  // an unknown code page
      used = kDefaultCodePage;
      ReadCodePage(kDefaultCodePage, upper_, lead_);
    }
    for (bool l : lead_)
      if (l) {
        pairs_ = iconv_open("UTF-32LE", ("CP" + std::to_string(used)).c_str());
        break;
      }
  }
  void ClosePairs() {
    if (pairs_ != reinterpret_cast<iconv_t>(-1)) iconv_close(pairs_);
    pairs_ = reinterpret_cast<iconv_t>(-1);
  }

  long codePage_ = 0;
  bool filled_ = false;
  char32_t upper_[128] = {};
  bool lead_[128] = {};
  iconv_t pairs_ = reinterpret_cast<iconv_t>(-1);
};

bool IsSkippedDestination(const CString& word) {
  for (const char* name : {"fonttbl", "stylesheet", "info", "pict", "header", "footer", "listtable",
                           "listoverridetable", "generator", "themedata", "datastore", "latentstyles", "object",
                           "fldinst", "objdata", "result", "shppict", "nonshppict", "bkmkstart", "bkmkend"})
    if (word == name) return true;
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

struct Format {
  bool bold = false, italic = false, underline = false;
  int halfPoints = 0;
  int colorIndex = -1;  // no \cf: the default colour
};

// The code page of a font's \fcharset; 0 for the document's own (ANSI, default, symbol and unknown sets).
long CodePageOfCharset(long charset) {
  switch (charset) {
    case 77: return 10000;   // Mac Roman
    case 128: return 932;    // Japanese
    case 129: return 949;    // Korean
    case 134: return 936;    // Simplified Chinese
    case 136: return 950;    // Traditional Chinese
    case 161: return 1253;   // Greek
    case 162: return 1254;   // Turkish
    case 163: return 1258;   // Vietnamese
    case 177: return 1255;   // Hebrew
    case 178: return 1256;   // Arabic
    case 186: return 1257;   // Baltic
    case 204: return 1251;   // Cyrillic
    case 222: return 874;    // Thai
    case 238: return 1250;   // Central European
    case 255: return 437;    // OEM
    default: return 0;
  }
}

struct Group {
  bool skip = false;
  bool colorTable = false;
  bool fontTable = false;
  long font = -1;  // the font of the text (\fN); -1: the document's default font
  int unicodeSkip = 1;
  Format format;
};

class Parser {
 public:
  explicit Parser(const CString& text) : text_(text) {}

  std::vector<RtfRun> Run() {
    std::vector<Group> groups{Group{}};
    for (size_t i = 0; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '{' || c == '}') {
        leadByte_ = -1;    // a pair does not reach across groups
        pendingSkip_ = 0;  // nor does the fallback of a Unicode escape
      }
      if (c == '{') {
        if (groups.size() < 256) groups.push_back(groups.back());
        else groups.back().skip = true;  // nested too deep: nothing more of it is text
        continue;
      }
      if (c == '}') {
        if (groups.size() > 1) groups.pop_back();
        continue;
      }
      if (c == '\r' || c == '\n') continue;
      if (pendingSkip_ > 0) {
        SkipFallbackUnit(i);
        continue;
      }
      Group& g = groups.back();
      if (c != '\\') {
        if (g.colorTable && c == ';') EndColor();
        else if ((unsigned char)c >= 0x80 || leadByte_ >= 0) Byte(g, (unsigned char)c);
        else Emit(g, CString(1, c));
        continue;
      }
      if (++i >= text_.size()) break;
      const char e = text_[i];
      if (e == '\\' || e == '{' || e == '}') {
        if (leadByte_ >= 0) Byte(g, (unsigned char)e);  // the second byte of a pair may be one of these
        else Emit(g, CString(1, e));
        continue;
      }
      if (e == '*') {
        g.skip = true;
        continue;
      }
      if (e == '\'') {
        const int hi = i + 1 < text_.size() ? HexValue(text_[i + 1]) : -1;
        const int lo = i + 2 < text_.size() ? HexValue(text_[i + 2]) : -1;
        if (hi >= 0 && lo >= 0) {
          i += 2;
          Byte(g, (unsigned char)(hi * 16 + lo));
        }
        continue;
      }
      if (e == '~') {
        Emit(g, "\xC2\xA0");
        continue;
      }
      leadByte_ = -1;  // a control word ends a pair that has only its first byte
      if (!std::isalpha(static_cast<unsigned char>(e))) continue;  // other control symbols carry no text
      CString word;
      while (i < text_.size() && std::isalpha(static_cast<unsigned char>(text_[i])) && word.size() < 32)
        word += text_[i++];
      CString number;
      if (i < text_.size() && (text_[i] == '-' || std::isdigit(static_cast<unsigned char>(text_[i])))) {
        number += text_[i++];
        while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i])) && number.size() < 11)
          number += text_[i++];
      }
      if (i < text_.size() && text_[i] != ' ') --i;  // the delimiter belongs to what follows; a blank is part of the word
      const bool hasValue = !number.empty() && number != "-";
      const long value = hasValue ? std::strtol(number.c_str(), nullptr, 10) : 0;
      Control(g, word, hasValue, value);
    }
    return std::move(runs_);
  }

 private:
  void Control(Group& g, const CString& word, bool hasValue, long value) {
    const bool on = !hasValue || value != 0;
    if (word == "colortbl") {
      g.colorTable = true;
      colors_.clear();
      pendingColor_ = 0;
      colorStarted_ = false;
      return;
    }
    if (g.colorTable) {
      const int part = int(value < 0 ? 0 : value > 255 ? 255 : value);
      if (word == "red") pendingColor_ = (pendingColor_ & 0x00FFFF) | (part << 16);
      else if (word == "green") pendingColor_ = (pendingColor_ & 0xFF00FF) | (part << 8);
      else if (word == "blue") pendingColor_ = (pendingColor_ & 0xFFFF00) | part;
      colorStarted_ = true;
      return;
    }
    if (word == "ansicpg") {
      if (hasValue && value > 0 && value < 65536) codePage_ = value;
      return;
    }
    if (word == "fonttbl") {
      g.fontTable = true;
      g.skip = true;
      return;
    }
    if (g.fontTable) {  // a font's number and the code page of its character set
      if (word == "f" && hasValue) {
        fontBeingDefined_ = value;
      } else if ((word == "fcharset" || word == "cpg") && hasValue && fontCodePages_.size() < 4096) {
        const long page = word == "cpg" ? (value > 0 && value < 65536 ? value : 0) : CodePageOfCharset(value);
        if (page != 0) fontCodePages_[fontBeingDefined_] = page;
      }
      return;
    }
    if (word == "deff") {
      if (hasValue) defaultFont_ = value;
      return;
    }
    if (word == "f") {
      if (hasValue) g.font = value;
      leadByte_ = -1;
      return;
    }
    if (IsSkippedDestination(word)) {
      g.skip = true;
    } else if (word == "par" || word == "line") {
      Emit(g, "\n");
    } else if (word == "tab") {
      Emit(g, "\t");
    } else if (word == "uc") {
      g.unicodeSkip = int(value < 0 ? 0 : value > 4 ? 4 : value);
    } else if (word == "u") {
      // A character beyond 0xFFFF comes as two escapes, its surrogate pair; a half without the other shows
      // nothing.
      const char32_t unit = char32_t(value < 0 ? value + 65536 : value) & 0xFFFF;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        highSurrogate_ = unit;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (highSurrogate_ != 0) {
          CString ch;
          AppendUtf8(ch, 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00));
          Emit(g, ch);
        }
        highSurrogate_ = 0;
      } else {
        CString ch;
        AppendUtf8(ch, unit);
        Emit(g, ch);
      }
      if (!g.skip) pendingSkip_ = g.unicodeSkip;
    } else if (word == "b") {
      g.format.bold = on;
    } else if (word == "i") {
      g.format.italic = on;
    } else if (word == "ul") {
      g.format.underline = on;
    } else if (word == "ulnone") {
      g.format.underline = false;
    } else if (word == "fs") {
      g.format.halfPoints = int(value < 0 ? 0 : value > 400 ? 400 : value);
    } else if (word == "cf") {
      g.format.colorIndex = int(value < 0 ? 0 : value);
    } else if (word == "plain") {
      g.format = Format{};
      g.font = -1;
    }
  }

  // A byte of text in the code page: a character, the first byte of a double-byte pair, or its second.
  void Byte(const Group& g, unsigned char byte) {
    const long codePage = CodePageOf(g);
    char32_t code;
    if (leadByte_ >= 0) {
      code = codePages_.Pair(codePage, (unsigned char)leadByte_, byte);
      leadByte_ = -1;
    } else if (codePages_.IsLead(codePage, byte)) {
      leadByte_ = byte;
      return;
    } else {
      code = codePages_.Char(codePage, byte);
    }
    if (code == 0) return;  // a byte or pair the code page leaves unassigned shows nothing
    CString ch;
    AppendUtf8(ch, code);
    Emit(g, ch);
  }

  // Each ';' of the colour table ends one entry; an entry without a colour is the default colour.
  void EndColor() {
    if (colors_.size() < 256) colors_.push_back(colorStarted_ ? pendingColor_ : -1);
    pendingColor_ = 0;
    colorStarted_ = false;
  }

  // One unit of the fallback after a Unicode escape, which \ucN counts in bytes of the code page: a byte
  // written as it is, a "\'hh" escape, or a whole control word or symbol. i is on its first character.
  void SkipFallbackUnit(size_t& i) {
    --pendingSkip_;
    if (text_[i] != '\\' || i + 1 >= text_.size()) return;
    const char e = text_[++i];
    if (e == '\'') {
      for (int n = 0; n < 2 && i + 1 < text_.size() && HexValue(text_[i + 1]) >= 0; ++n) ++i;
      return;
    }
    if (!std::isalpha(static_cast<unsigned char>(e))) return;
    while (i + 1 < text_.size() && std::isalpha(static_cast<unsigned char>(text_[i + 1]))) ++i;
    if (i + 1 < text_.size() && text_[i + 1] == '-') ++i;
    while (i + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i + 1]))) ++i;
    if (i + 1 < text_.size() && text_[i + 1] == ' ') ++i;
  }

  // The code page of the group's text: that of its font's character set, else the document's.
  long CodePageOf(const Group& g) const {
    const auto found = fontCodePages_.find(g.font >= 0 ? g.font : defaultFont_);
    return found != fontCodePages_.end() ? found->second : codePage_;
  }

  void Emit(const Group& g, const CString& text) {
    highSurrogate_ = 0;  // text between the halves of a pair ends it
    if (g.skip || g.colorTable) return;
    RtfRun look;
    look.bold = g.format.bold;
    look.italic = g.format.italic;
    look.underline = g.format.underline;
    look.halfPoints = g.format.halfPoints;
    const int index = g.format.colorIndex;
    look.color = index >= 0 && size_t(index) < colors_.size() ? colors_[size_t(index)] : -1;
    if (!runs_.empty()) {
      RtfRun& last = runs_.back();
      if (last.bold == look.bold && last.italic == look.italic && last.underline == look.underline &&
          last.halfPoints == look.halfPoints && last.color == look.color) {
        last.text += text;
        return;
      }
    }
    look.text = text;
    runs_.push_back(std::move(look));
  }

  const CString& text_;
  std::vector<RtfRun> runs_;
  std::vector<int> colors_;
  int pendingColor_ = 0;
  bool colorStarted_ = false;
  int pendingSkip_ = 0;  // fallback bytes still to drop after a \u escape
  long codePage_ = kDefaultCodePage;  // of the "\'hh" escapes and of bytes above 0x7f
  int leadByte_ = -1;                 // the first byte of a double-byte pair, waiting for its second
  std::map<long, long> fontCodePages_;  // font number -> code page of its character set
  long fontBeingDefined_ = 0;
  long defaultFont_ = 0;
  char32_t highSurrogate_ = 0;  // the first half of a surrogate pair, waiting for the second
  CodePageTable codePages_;
};

void AppendEscaped(CString& out, const CString& text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br/>"; break;
      default: out += c;
    }
  }
}

}  // namespace

bool IsRtfText(const CString& text) { return text.rfind("{\\rtf", 0) == 0; }

std::vector<RtfRun> ParseRtf(const CString& text) {
  if (!IsRtfText(text)) {
    RtfRun run;
    run.text = text;
    return {run};
  }
  return Parser(text).Run();
}

CString RtfToPlainText(const CString& text) {
  if (!IsRtfText(text)) return text;
  CString out;
  for (const RtfRun& run : ParseRtf(text)) out += run.text;
  return out;
}

CString RtfToHtml(const CString& text, bool colors) {
  CString html = "<div style=\"white-space: pre-wrap\">";
  for (const RtfRun& run : ParseRtf(text)) {
    CString style;
    if (run.bold) style += "font-weight: bold; ";
    if (run.italic) style += "font-style: italic; ";
    if (run.underline) style += "text-decoration: underline; ";
    if (run.halfPoints > 0) {
      char size[32];
      std::snprintf(size, sizeof size, "font-size: %d.%dpt; ", run.halfPoints / 2, run.halfPoints % 2 ? 5 : 0);
      style += size;
    }
    if (colors && run.color >= 0) {
      char color[32];
      std::snprintf(color, sizeof color, "color: #%06x; ", run.color);
      style += color;
    }
    if (style.empty()) {
      AppendEscaped(html, run.text);
    } else {
      style.resize(style.size() - 2);  // the last "; "
      html += "<span style=\"" + style + "\">";
      AppendEscaped(html, run.text);
      html += "</span>";
    }
  }
  return html + "</div>";
}
