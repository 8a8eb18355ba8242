/*
 * Tells whether a Joliet name could have come from a longer name, by working out what cutting or
 * character replacement leaves of it and comparing the results.
 */
#include "JolietCut.h"

#include "NameRules.h"

bool IsJolietCutOf(const WString& joliet, const WString& whole) {
  // Cuts keep whole surrogate pairs, so a cut name may be one unit short of the limit.
  if (joliet.size() + 1 < size_t(kMaxJolietName) || joliet.size() >= whole.size()) return false;
  if (whole.compare(0, joliet.size(), joliet) == 0) return true;
  const size_t dot = joliet.rfind(u'.');
  if (dot == WString::npos || dot == 0) return false;
  const size_t ext = joliet.size() - dot;
  // ext counts the dot, so the two compared pieces cover all of joliet; joliet being shorter than
  // whole keeps whole.size() - ext from wrapping.
  return whole.compare(whole.size() - ext, ext, joliet, dot, ext) == 0 && whole.compare(0, dot, joliet, 0, dot) == 0;
}

bool IsToolJolietName(const WString& joliet, const CString& whole) {
  WString replaced, cut;
  bool beyond = false;
  for (size_t i = 0; i < whole.size();) {
    const char32_t c = NextCodePoint(whole, i);
    if (c > 0xFFFF) {
      replaced += u'_';
      beyond = true;
      continue;
    }
    const bool forbidden = c < 0x20 || c == '*' || c == '/' || c == ':' || c == ';' || c == '?' || c == '\\';
    replaced += forbidden ? u'_' : char16_t(c);
    // After the first character beyond U+FFFF only replaced grows: "a", U+1F600, "b" gives
    // replaced "a_b" and cut "a".
    if (!beyond) cut += forbidden ? u'_' : char16_t(c);
  }
  for (const WString& made : {replaced, cut})
    if (!made.empty() && (joliet == made || IsJolietCutOf(joliet, made))) return true;
  return false;
}
