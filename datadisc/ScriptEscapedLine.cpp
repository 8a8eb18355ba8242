/*
 * Encodes a script line byte by byte into text free of control characters and decodes it again,
 * both sides sharing one prefix.
 */
#include "ScriptEscapedLine.h"

#include <cstring>

namespace {

// Unsigned, so bytes from 0x80 up, as in UTF-8 names, do not count as control characters.
bool IsControlChar(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool HasControlCharacter(const CString& text) {
  for (unsigned char c : text)
    if (IsControlChar(c)) return true;
  return false;
}

CString EscapeScriptLine(const CString& line) {
  static const char kDigits[] = "0123456789ABCDEF";
  CString out = kEscapedLinePrefix;
  for (unsigned char c : line) {
    // '%' is escaped too, or a literal "%41" would decode to "A"; a tab becomes "%09", '%' becomes
    // "%25".
    if (IsControlChar(c) || c == '%') {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

bool UnescapeScriptLine(CString& line, bool& malformed) {
  malformed = false;
  const size_t prefix = std::strlen(kEscapedLinePrefix);
  if (line.compare(0, prefix, kEscapedLinePrefix) != 0) return false;
  CString out;
  for (size_t i = prefix; i < line.size(); ++i) {
    if (line[i] != '%') {
      out += line[i];
      continue;
    }
    const int high = i + 2 < line.size() ? HexValue(line[i + 1]) : -1;
    const int low = i + 2 < line.size() ? HexValue(line[i + 2]) : -1;
    // A '%' cut short by the line's end gives -1 here; "%00" is refused too, so no escape yields a
    // zero byte.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) {
      malformed = true;
      return false;
    }
    out += char(high * 16 + low);
    i += 2;
  }
  line = out;
  return true;
}
