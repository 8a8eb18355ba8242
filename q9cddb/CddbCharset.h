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

// A server's text as UTF-8, read by the protocol level it was sent at.
inline std::string CddbTextToUtf8(std::string_view text, int level = kCddbProtocolLevel) {
  if (level >= kCddbUtf8ProtocolLevel || ::IsWellFormedUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace q9cddb
