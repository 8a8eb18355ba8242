/*
 * Turns column widths into one line of settings text and back, accepting a text only as a whole.
 */
#include "ColumnLayout.h"

#include <cstdlib>

// Widths 80 and 120 give "2, 80, 120"; no widths give "0".
CString FormatColumnLayout(const std::vector<int>& widths) {
  CString out = std::to_string(widths.size());
  for (int w : widths) out += ", " + std::to_string(w);
  return out;
}

BOOL ParseColumnLayout(const CString& text, int count, std::vector<int>& widths) {
  std::vector<long> values;
  const char* p = text.c_str();
  while (*p) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // No number was read, so p would never advance.
    if (end == p) return FALSE;
    values.push_back(v);
    p = end;
    while (*p == ' ' || *p == ',') ++p;
    if (values.size() > 64) return FALSE;
  }
  // The count itself comes first, hence count + 1 numbers.
  if (values.empty() || values[0] != count || int(values.size()) != count + 1) return FALSE;
  std::vector<int> out;
  for (int i = 1; i <= count; ++i) {
    if (values[size_t(i)] < 0 || values[size_t(i)] > 10000) return FALSE;
    out.push_back(int(values[size_t(i)]));
  }
  widths = out;
  return TRUE;
}
