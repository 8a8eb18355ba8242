// Small text helpers of the protocol and entry code (ASCII case rules, independent of the locale).
#pragma once

#include <string>

namespace q9cddb {

bool StartsWith(const std::string& text, const char* prefix);
bool StartsWithNoCase(const std::string& text, const char* prefix);
// ASCII letters lowered.
std::string Lower(std::string text);
// White space (isspace in the C locale) cut at the start, the end, or both.
std::string TrimLeft(const std::string& text);
std::string TrimRight(std::string text);
std::string Trim(const std::string& text);

}  // namespace q9cddb
