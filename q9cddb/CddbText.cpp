/*
 * Loads and fills texts, with both results passing through CutUtf8, so the limits count bytes and
 * never split a UTF-8 character.
 */
#include "CddbText.h"

#include "ResStrings.h"

namespace q9cddb {

namespace {
constexpr size_t kLoadLimit = 511;
constexpr size_t kFormatLimit = 1023;

// Cuts to at most n bytes on a character boundary.
std::string CutUtf8(std::string text, size_t n) {
  // Also guarantees that text[n] exists below. Cutting the bytes 61 C3 A9 to 2 finds A9, a
  // continuation byte, and steps back to 1.
  if (text.size() <= n) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
  return text;
}
}  // namespace

std::string LoadModuleString(unsigned id) { return CutUtf8(LoadResString(id), kLoadLimit); }

std::string FormatText(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '%' && i + 1 < format.size()) {
      char k = format[i + 1];
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
      // The three letters act alike, since arguments arrive as text. Other sequences are copied
      // unchanged and use no argument.
      if (k == 's' || k == 'd' || k == 'u') {
        if (next < args.size()) out += args[next];
        ++next;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return CutUtf8(std::move(out), kFormatLimit);
}

}  // namespace q9cddb
