// Text conversions of the formatter: UTF-8 input, UCS-2 Joliet names, code page 850 ISO 9660 texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumvol {

// The UTF-8 character at text[i] (advancing i); a malformed sequence gives U+FFFD and skips one byte.
char32_t NextUtf8(const char* text, size_t length, size_t& i);

// Up to `max` units of a zero-ended UTF-16 text as UCS-2: a character outside the Basic Multilingual Plane
// (a surrogate pair) and any unpaired surrogate become one "_".
std::u16string ToUcs2(const char16_t* text, size_t max);

}  // namespace lumvol
