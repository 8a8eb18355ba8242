#include "JolietCut.h"

#include "NameRules.h"

bool IsJolietCutOf(const WString& joliet, const WString& whole) {
  // Cuts keep whole surrogate pairs, so a cut name may be one unit short of the limit.
  if (joliet.size() + 1 < size_t(kMaxJolietName) || joliet.size() >= whole.size()) return false;
  if (whole.compare(0, joliet.size(), joliet) == 0) return true;
  const size_t dot = joliet.rfind(u'.');
  if (dot == WString::npos || dot == 0) return false;
  const size_t ext = joliet.size() - dot;
  return whole.compare(whole.size() - ext, ext, joliet, dot, ext) == 0 && whole.compare(0, dot, joliet, 0, dot) == 0;
}
