#include "CdTextCharset.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "Utf8.h"

namespace cdtext {
namespace {

// Next code point of UTF-8 text; false for an invalid or overlong sequence.
bool NextCodePoint(std::string_view s, size_t& i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return false;
  cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += len;
  return true;
}

bool Iconv(const char* to, const char* from, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buf(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = buf.data();
  size_t dstLeft = buf.size();
  const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || srcLeft != 0) return false;
  out.assign(buf.data(), buf.size() - dstLeft);
  return true;
}

bool IsShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Double-byte texts hold no single-byte characters: ASCII and the space become their full-width forms.
// Control characters are refused unless kept (text read from a disc).
bool ToFullWidth(std::string_view utf8, std::string& wide, bool keepControls) {
  wide.clear();
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp;
    if (!NextCodePoint(utf8, i, cp)) return false;
    if ((cp < 0x20 || cp == 0x7F) && !keepControls) return false;
    if (cp == 0x20) cp = 0x3000;
    else if (cp > 0x20 && cp < 0x7F) cp = cp - 0x21 + 0xFF01;
    AppendUtf8(wide, cp);
  }
  return true;
}

bool EncodeMsJis(std::string_view utf8, std::string& out) {
  std::string wide;
  if (!ToFullWidth(utf8, wide, false)) return false;
  std::string sjis;
  if (!Iconv("CP932", "UTF-8", wide, sjis)) return false;
  for (size_t i = 0; i < sjis.size(); i += 2) {
    if (!IsShiftJisLead(static_cast<unsigned char>(sjis[i])) || i + 1 >= sjis.size()) return false;
  }
  out = std::move(sjis);
  return true;
}

}  // namespace

size_t CharacterWidth(uint8_t packType, CharacterCode code) {
  return StoredCharacterCode(packType, code) == kMsJis ? 2 : 1;
}

CharacterCode StoredCharacterCode(uint8_t packType, CharacterCode blockCode) {
  return (packType >= kTitle && packType <= kMessage) ? blockCode : kAscii;
}

bool EncodeText(std::string_view utf8, CharacterCode code, std::string& out) {
  out.clear();
  if (code == kMsJis) return EncodeMsJis(utf8, out);
  if (code != kIso8859_1 && code != kAscii) return false;
  const char32_t limit = code == kAscii ? 0x7E : 0xFF;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp;
    if (!NextCodePoint(utf8, i, cp)) return false;
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp > limit) return false;
    out += static_cast<char>(cp);
  }
  return true;
}

bool DecodeText(std::string_view stored, CharacterCode code, std::string& utf8) {
  utf8.clear();
  // A double-byte block read with single-byte ASCII in it reads as the full-width text that is written
  // back for it, so that the text survives a read and a write unchanged.
  std::string decoded;
  if (code == kMsJis) return Iconv("UTF-8", "CP932", stored, decoded) && ToFullWidth(decoded, utf8, true);
  // ASCII is read as ISO 8859-1, its superset, so that a stray high byte does not lose the text.
  if (code != kIso8859_1 && code != kAscii) return false;
  for (const char c : stored) AppendUtf8(utf8, static_cast<unsigned char>(c));
  return true;
}

}  // namespace cdtext
