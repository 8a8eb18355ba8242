/*
 * Prefix tests, lowering and trimming that work byte by byte and return copies instead of changing
 * the caller's text.
 */
#include "CddbStringHelpers.h"

#include <cctype>
#include <cstring>

namespace q9cddb {

namespace {
// The cast matters here and in IsSpace: bytes from 0x80 up may be negative as char, and the C
// functions are undefined for those.
char LowerChar(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

bool StartsWith(const std::string& text, const char* prefix) {
  // A text shorter than the prefix compares unequal, so no length check is needed.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (LowerChar(text[i]) != LowerChar(prefix[i])) return false;
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = LowerChar(c);
  return text;
}

std::string TrimLeft(const std::string& text) {
  size_t b = 0;
  while (b < text.size() && IsSpace(text[b])) ++b;
  return text.substr(b);
}

std::string TrimRight(std::string text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  return text;
}

std::string Trim(const std::string& text) { return TrimRight(TrimLeft(text)); }

}  // namespace q9cddb
