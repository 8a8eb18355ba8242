// The character set of the texts a CDDB server sends: UTF-8 from protocol level 6, ISO-8859-1 below it.
// The library speaks level 3; servers that send UTF-8 there anyway are recognised by well-formed
// multi-byte sequences, which ISO-8859-1 text practically never forms. Header only: the library and the
// program's titles windows (which load the library) share it.
#pragma once

#include <string>
#include <string_view>

#include "Utf8.h"

namespace q9cddb {

constexpr int kCddbProtocolLevel = 3;   // the level the library asks for ("proto 3", "proto=3")
constexpr int kCddbUtf8ProtocolLevel = 6;

// True when text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
inline bool IsWellFormedUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    if (c >= 0xC2 && c <= 0xDF)
      extra = 1;
    else if (c >= 0xE0 && c <= 0xEF)
      extra = 2;
    else if (c >= 0xF0 && c <= 0xF4)
      extra = 3;
    else if (c >= 0x80)
      return false;
    char32_t value = extra ? char32_t(c & (0x7F >> (extra + 1))) : c;
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    if ((extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

// A server's text as UTF-8, read by the protocol level it was sent at.
inline std::string CddbTextToUtf8(std::string_view text, int level = kCddbProtocolLevel) {
  if (level >= kCddbUtf8ProtocolLevel || IsWellFormedUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace q9cddb
