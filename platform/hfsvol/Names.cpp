// HFS names and dates: the name order of real HFS volumes, Pascal strings, Mac Roman text, attribute letters.
#include <algorithm>
#include <array>
#include <iterator>
#include <cstring>
#include <ctime>

#include "HfsState.h"
#include "Utf8.h"

namespace {

// Sort weight of a Mac Roman byte: letters fold case; an accented letter sorts right after its base letter and
// equals only its other-case form; every other byte sorts by its value.
enum Accent : WORD { kPlain, kDiaeresis, kRing, kCedilla, kAcute, kTilde, kGrave, kCircumflex, kOrdinal, kSlash,
                     kLigature, kSharp };

struct Accented {
  BYTE code;
  char base;
  Accent accent;
};

// Both case forms of a letter carry the same upper-case base and accent, which makes them compare
// equal: 0x80 and 0x8A both give 'A' with kDiaeresis.
constexpr Accented kAccented[] = {
    {0x80, 'A', kDiaeresis}, {0x81, 'A', kRing}, {0x82, 'C', kCedilla}, {0x83, 'E', kAcute}, {0x84, 'N', kTilde},
    {0x85, 'O', kDiaeresis}, {0x86, 'U', kDiaeresis}, {0x87, 'A', kAcute}, {0x88, 'A', kGrave},
    {0x89, 'A', kCircumflex}, {0x8A, 'A', kDiaeresis}, {0x8B, 'A', kTilde}, {0x8C, 'A', kRing},
    {0x8D, 'C', kCedilla}, {0x8E, 'E', kAcute}, {0x8F, 'E', kGrave}, {0x90, 'E', kCircumflex},
    {0x91, 'E', kDiaeresis}, {0x92, 'I', kAcute}, {0x93, 'I', kGrave}, {0x94, 'I', kCircumflex},
    {0x95, 'I', kDiaeresis}, {0x96, 'N', kTilde}, {0x97, 'O', kAcute}, {0x98, 'O', kGrave},
    {0x99, 'O', kCircumflex}, {0x9A, 'O', kDiaeresis}, {0x9B, 'O', kTilde}, {0x9C, 'U', kAcute},
    {0x9D, 'U', kGrave}, {0x9E, 'U', kCircumflex}, {0x9F, 'U', kDiaeresis}, {0xA7, 'S', kSharp},
    {0xAE, 'A', kLigature}, {0xAF, 'O', kSlash}, {0xBB, 'A', kOrdinal}, {0xBC, 'O', kOrdinal},
    {0xBE, 'A', kLigature}, {0xBF, 'O', kSlash}, {0xCB, 'A', kGrave}, {0xCC, 'A', kTilde}, {0xCD, 'O', kTilde},
    {0xCE, 'O', kLigature}, {0xCF, 'O', kLigature}, {0xD8, 'Y', kDiaeresis}, {0xD9, 'Y', kDiaeresis},
    {0xE5, 'A', kCircumflex}, {0xE6, 'E', kCircumflex}, {0xE7, 'A', kAcute}, {0xE8, 'E', kDiaeresis},
    {0xE9, 'E', kGrave}, {0xEA, 'I', kAcute}, {0xEB, 'I', kCircumflex}, {0xEC, 'I', kDiaeresis},
    {0xED, 'I', kGrave}, {0xEE, 'O', kAcute}, {0xEF, 'O', kCircumflex}, {0xF1, 'O', kGrave}, {0xF2, 'U', kAcute},
    {0xF3, 'U', kCircumflex}, {0xF4, 'U', kGrave}};

// The high byte of a weight is the base letter and the low byte the accent, so an accent only
// orders characters with the same base: 0x8A weighs 0x4101, between 'A' at 0x4100 and 'B' at
// 0x4200. The table is built once, on the first call.
const std::array<WORD, 256>& Weights() {
  static const std::array<WORD, 256> table = [] {
    std::array<WORD, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = WORD(c << 8);
    for (int c = 'a'; c <= 'z'; ++c) t[c] = WORD((c - 'a' + 'A') << 8);
    t['`'] = WORD('A' << 8 | kGrave);  // the grave accent alone sorts among the A's
    // Has to follow the default fill, which would otherwise put 0x8A00 back over 0x4101.
    for (const Accented& a : kAccented) t[a.code] = WORD(BYTE(a.base) << 8 | a.accent);
    return t;
  }();
  return table;
}

// Mac Roman 0x80-0xFF as Unicode.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

}  // namespace

// The first pair of unequal weights decides, so an early accent outranks later letters: the bytes
// 0x80 'a' sort after "Ab". When one name is a prefix of the other, the shorter goes first. A null
// name counts as empty.
short CompareHfsNames(const BYTE* pascal1, const BYTE* pascal2) {
  const std::array<WORD, 256>& w = Weights();
  // The length byte can claim up to 255; with the cap, names that differ only past 31 characters
  // compare equal.
  const int n1 = pascal1 ? std::min<int>(pascal1[0], 31) : 0, n2 = pascal2 ? std::min<int>(pascal2[0], 31) : 0;
  for (int i = 1; i <= n1 && i <= n2; ++i) {
    const WORD a = w[pascal1[i]], b = w[pascal2[i]];
    if (a != b) return a < b ? -1 : 1;
  }
  return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

// The length byte is not capped, so out needs room for up to 256 bytes with the terminator. A null
// pascal gives an empty string.
void PStrToCStr(const BYTE* pascal, char* out) {
  const size_t n = pascal ? pascal[0] : 0;
  if (n) std::memcpy(out, pascal + 1, n);
  out[n] = 0;
}

// Text past 31 bytes is cut, so 32 bytes of out are enough. No terminator is written, and bytes
// behind the name keep their old content. text must not be null.
void CStrToPStr(BYTE* out, const char* text) {
  const size_t n = std::min<size_t>(std::strlen(text), 31);
  out[0] = BYTE(n);
  std::memcpy(out + 1, text, n);
}

// The result is UTF-8, so text can grow: the single byte 0x80 becomes the two bytes C3 84.
void MacRomanToAnsi(CString& text) {
  CString out;
  for (const char ch : text) {
    const BYTE c = BYTE(ch);
    AppendUtf8(out, c < 0x80 ? char32_t(c) : char32_t(kMacRomanHigh[c - 0x80]));
  }
  text.swap(out);
}

namespace {

// The next character of well-formed UTF-8 at text[at] (shortest form, no surrogates); at moves past it.
// False when there is none.
bool NextUtf8(const CString& text, size_t& at, char32_t& c) {
  const BYTE lead = BYTE(text[at]);
  const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
  // A sequence cut off by the end of the text fails here, before its missing bytes are read.
  if (extra < 0 || at + size_t(extra) >= text.size()) return false;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // further bytes. C3 84 gives 3, then 3 << 6 | 4 = 0xC4.
  c = extra == 0 ? lead : char32_t(lead & (0x3F >> extra));
  for (int i = 1; i <= extra; ++i) {
    const BYTE b = BYTE(text[at + size_t(i)]);
    if ((b & 0xC0) != 0x80) return false;
    c = c << 6 | (b & 0x3F);
  }
  // The smallest code point that needs each length: C0 80 decodes to 0, which is below 0x80, and
  // is refused.
  static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  at += size_t(extra) + 1;
  return true;
}

}  // namespace

// All or nothing: one malformed sequence, or one character without a Mac Roman byte, fails the
// call and leaves out as it was. Accented letters must be precomposed, since a combining mark such
// as U+0308 is not in the table.
bool Utf8ToMacRoman(const CString& utf8, CString& out) {
  CString bytes;
  for (size_t at = 0; at < utf8.size();) {
    char32_t c = 0;
    if (!NextUtf8(utf8, at, c)) return false;
    if (c < 0x80) {
      bytes += char(c);
      continue;
    }
    const char16_t* found = std::find(std::begin(kMacRomanHigh), std::end(kMacRomanHigh), c);
    if (found == std::end(kMacRomanHigh)) return false;
    bytes += char(0x80 + (found - kMacRomanHigh));
  }
  out.swap(bytes);
  return true;
}

void MacDateText(DWORD macDate, CString& out) {
  constexpr DWORD kUnixEpoch = 2082844800;  // 1970-01-01 in seconds since 1904-01-01
  // The unsigned subtraction would wrap for dates before 1970, so they all show as 1970-01-01
  // 00:00, a zero date included. 2082931200 gives 1970-01-02 00:00.
  const std::time_t t = std::time_t(macDate < kUnixEpoch ? 0 : macDate - kUnixEpoch);
  std::tm tm{};
  gmtime_r(&t, &tm);  // Mac dates are local times already
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  out = text;
}

// The letters come in the fixed order H, A, R; with none of the three bits set, out is empty.
void HfsAttrText(CString& out, WORD finderFlags, BYTE fileFlags) {
  out.clear();
  if (finderFlags & 0x4000) out += 'H';
  if (finderFlags & 0x8000) out += 'A';
  if (fileFlags & kHfsAttrLocked) out += 'R';
}
