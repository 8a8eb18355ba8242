#include "TextConvert.h"

#include <array>
#include <memory>
#include <string_view>

#include "AppSettings.h"
#include "CodePage850.h"
#include "Unicode.h"
#include "Utf8.h"

char32_t NextCodePoint(const CString& text, size_t& i) { return lumvol::NextUtf8(text.data(), text.size(), i); }

namespace {

// Joliet is UCS-2: a character outside the Basic Multilingual Plane becomes "_".
void AppendUcs2(WString& out, char32_t c) { out += c < 0x10000 ? char16_t(c) : u'_'; }

// Decodes one code point of UTF-16 at text[i] and advances i.
char32_t NextWide(const char16_t* text, size_t& i) {
  char16_t u = text[i++];
  if (u >= 0xD800 && u <= 0xDBFF && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    return 0x10000 + ((char32_t(u - 0xD800) << 10) | (text[i++] - 0xDC00));
  }
  if (u >= 0xD800 && u <= 0xDFFF) return 0xFFFD;
  return u;
}

const std::array<BYTE, 0x10000>& OemFromUnicode() {
  static const auto table = [] {
    auto t = std::make_unique<std::array<BYTE, 0x10000>>();
    t->fill(0);
    for (int b = 0xFF; b >= 1; --b) (*t)[lumvol::Cp850ToUnicode(BYTE(b))] = BYTE(b);
    return t;
  }();
  return *table;
}

}  // namespace

namespace {

// The length of the zero-ended text's leading ASCII.
size_t AsciiLength(const char* text) {
  size_t n = 0;
  while (text[n] && static_cast<unsigned char>(text[n]) < 0x80) ++n;
  return n;
}

bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

WString AnsiToWide(const CString& text) {
  if (IsAscii(text)) return WString(text.begin(), text.end());  // ASCII is its own code point
  WString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {  // ASCII is its own code point
      out += char16_t(b);
      ++i;
    } else {
      AppendUcs2(out, NextCodePoint(text, i));
    }
  }
  return out;
}

WString AnsiToWide(const char* text) {
  const char* s = text ? text : "";
  const size_t ascii = AsciiLength(s);
  if (!s[ascii]) return WString(s, s + ascii);  // ASCII is its own code point
  return AnsiToWide(CString(s));
}

CString WideToAnsi(const char16_t* text) {
  CString out;
  if (!text) return out;
  for (size_t i = 0; text[i];) AppendUtf8(out, NextWide(text, i));
  return out;
}

CString WideToAnsi(const WString& text) { return WideToAnsi(text.c_str()); }

void WideToAnsiBuf(const char16_t* text, char* buffer, size_t n) {
  if (n == 0) return;
  CString all = WideToAnsi(text);
  size_t len = all.size() < n - 1 ? all.size() : n - 1;
  while (len > 0 && len < all.size() && (static_cast<unsigned char>(all[len]) & 0xC0) == 0x80) --len;
  all.copy(buffer, len);
  buffer[len] = 0;
}

void AnsiToWideBuf(const char* text, char16_t* buffer, size_t n) {
  if (n == 0) return;
  WString all = AnsiToWide(text ? text : "");
  size_t len = all.size() < n - 1 ? all.size() : n - 1;
  if (len > 0 && len < all.size() && all[len - 1] >= 0xD800 && all[len - 1] <= 0xDBFF) --len;
  all.copy(buffer, len);
  buffer[len] = 0;
  buffer[n - 1] = 0;
}

char16_t OemToUnicode(BYTE c) { return lumvol::Cp850ToUnicode(c); }

BYTE UnicodeToOem(char32_t c) {
  if (c == 0 || c > 0xFFFF) return 0;
  return OemFromUnicode()[c];
}

CString OemToAnsi(const char* oem) {
  CString out;
  if (!oem) return out;
  for (const char* p = oem; *p; ++p) AppendUtf8(out, OemToUnicode(BYTE(*p)));
  return out;
}

CString AnsiToOem(const CString& text) {
  // Code page 850 keeps ASCII as it is, but for the NUL.
  if (IsAscii(text) && text.find('\0') == CString::npos) return text;
  CString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c > 0 && c < 0x80) {  // code page 850 keeps ASCII as it is
      out += char(c);
      ++i;
      continue;
    }
    BYTE b = UnicodeToOem(NextCodePoint(text, i));
    out += b ? char(b) : '?';
  }
  return out;
}

CString AnsiToOem(const char* text) {
  const char* s = text ? text : "";
  const size_t ascii = AsciiLength(s);
  if (!s[ascii]) return CString(s, ascii);  // code page 850 keeps ASCII, and a zero-ended text holds no NUL
  return AnsiToOem(CString(s));
}

char32_t UpperCodePoint(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t(1);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
  return c;
}

char32_t LowerCodePoint(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x178) return 0xFF;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  return c;
}

CString UpperAnsi(const CString& text) {
  if (IsAscii(text)) {  // only its letters change
    CString out = text;
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = char(c - 0x20);
    return out;
  }
  CString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {  // ASCII: only its letters change
      out += char(b >= 'a' && b <= 'z' ? b - 0x20 : b);
      ++i;
    } else {
      AppendUtf8(out, UpperCodePoint(NextCodePoint(text, i)));
    }
  }
  return out;
}

int LocalGmtQuarterHours() { return GetAppSettings().m_timeZoneOffset / 15; }
