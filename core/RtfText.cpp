#include "RtfText.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

void AppendUtf8(CString& out, unsigned long code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

bool IsSkippedDestination(const CString& word) {
  for (const char* name : {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer", "listtable",
                           "listoverridetable", "generator", "themedata", "datastore", "latentstyles"})
    if (word == name) return true;
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

bool IsRtfText(const CString& text) { return text.rfind("{\\rtf", 0) == 0; }

CString RtfToPlainText(const CString& text) {
  if (!IsRtfText(text)) return text;
  struct Group {
    bool skip = false;
    int unicodeSkip = 1;
  };
  std::vector<Group> groups{Group{}};
  CString out;
  int pendingSkip = 0;  // fallback characters still to drop after a \u escape
  auto emit = [&](auto&& add) {
    if (groups.back().skip) return;
    if (pendingSkip > 0) {
      --pendingSkip;
      return;
    }
    add();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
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
    if (c != '\\') {
      emit([&] { out += c; });
      continue;
    }
    if (++i >= text.size()) break;
    const char e = text[i];
    if (e == '\\' || e == '{' || e == '}') {
      emit([&] { out += e; });
      continue;
    }
    if (e == '*') {
      groups.back().skip = true;
      continue;
    }
    if (e == '\'') {
      const int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        i += 2;
        emit([&] { AppendUtf8(out, unsigned(hi * 16 + lo)); });  // the Western code page's first half and Latin-1 agree
      }
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(e))) continue;  // other control symbols carry no text
    CString word;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && word.size() < 32) word += text[i++];
    CString number;
    if (i < text.size() && (text[i] == '-' || std::isdigit(static_cast<unsigned char>(text[i])))) {
      number += text[i++];
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && number.size() < 11)
        number += text[i++];
    }
    if (i < text.size() && text[i] != ' ') --i;  // the delimiter belongs to what follows; a blank is part of the word
    const long value = number.empty() ? 0 : std::strtol(number.c_str(), nullptr, 10);
    if (IsSkippedDestination(word)) {
      groups.back().skip = true;
    } else if (word == "par" || word == "line") {
      emit([&] { out += '\n'; });
    } else if (word == "tab") {
      emit([&] { out += '\t'; });
    } else if (word == "uc") {
      groups.back().unicodeSkip = int(value < 0 ? 0 : value > 4 ? 4 : value);
    } else if (word == "u") {
      emit([&] { AppendUtf8(out, static_cast<unsigned long>(value < 0 ? value + 65536 : value)); });
      if (!groups.back().skip) pendingSkip = groups.back().unicodeSkip;
    }
  }
  return out;
}
