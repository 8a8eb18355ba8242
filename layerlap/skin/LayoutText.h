// The layout text of a skinned window: an INI text beside the program ("Layout.Layerlap2"), read by
// private-profile rules (names without regard to case, blanks trimmed, ';' comments), at most 64 KiB and
// lines of at most 259 characters. Values take the forms below; missing keys give the caller's default.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint32_t kNoColor = 0xFF000000;

struct LayoutPoint {
  int x = 0, y = 0;
};
struct LayoutRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

std::string GetLayoutString(const std::string& section, const std::string& key, const std::string& deflt,
                            const std::string& layout, size_t bufferSize = 260);
// Decimal; an empty value gives the default.
int GetLayoutInt(const std::string& section, const std::string& key, int deflt, const std::string& layout);
// "x,y": each part decimal (from at most its first 11 characters); a missing or empty part leaves the
// value as it was. False when the key is missing.
bool GetLayoutPair(const std::string& section, const std::string& key, LayoutPoint& inOut, const std::string& layout);
bool GetLayoutQuad(const std::string& section, const std::string& key, LayoutRect& inOut, const std::string& layout);
// "0X" and hexadecimal digits, or decimal digits; a digit beyond the base gives the default. A colour
// reference (red in the low byte); kNoColor means none.
uint32_t GetLayoutColor(const std::string& section, const std::string& key, uint32_t deflt, const std::string& layout);
uint32_t ParseLayoutColor(const std::string& text, uint32_t deflt);
// Forgets what was read (a layout file that changed).
void ForgetLayoutTexts();
