#include "Unicode.h"

namespace lumvol {

namespace {
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

char32_t NextUtf8(const char* text, size_t length, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i++);
  if (b < 0x80) return b;
  int extra = 0;
  char32_t c = 0;
  if ((b & 0xE0) == 0xC0) {
    extra = 1;
    c = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
    c = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
    c = b & 0x07;
  } else {
    return 0xFFFD;
  }
  const size_t first = i;
  for (int k = 0; k < extra; ++k) {
    if (i >= length || (byte(i) & 0xC0) != 0x80) {
      i = first;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(i++) & 0x3F);
  }
  static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    i = first;
    return 0xFFFD;
  }
  return c;
}

std::u16string ToUcs2(const char16_t* text, size_t max) {
  std::u16string out;
  if (!text) return out;
  size_t plain = 0;  // units before the first surrogate: taken as they are
  while (plain < max && text[plain] && !IsHighSurrogate(text[plain]) && !IsLowSurrogate(text[plain])) ++plain;
  if (plain == max || !text[plain]) return std::u16string(text, plain);
  for (size_t i = 0; i < max && text[i]; ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < max && IsLowSurrogate(text[i + 1])) {
      out.push_back(u'_');
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      out.push_back(u'_');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace lumvol
