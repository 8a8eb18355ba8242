#include "EngineErrorText.h"

#include <cstdio>
#include <cstring>

#include "receng.h"

bool TranslateEngineError(DWORD code, CString& text) {
  BYTE buffer[1024] = {};
  WORD size = sizeof buffer;
  DWORD error = 0;
  if (Q9RE_TranslateSCSIError(code, buffer, &size, 0, &error) != 0) return false;
  const char* chars = reinterpret_cast<const char*>(buffer);
  text.assign(chars, strnlen(chars, std::min<size_t>(size, sizeof buffer)));
  return !text.empty();
}

CString EngineErrorText(DWORD code) {
  CString text;
  if (TranslateEngineError(code, text)) return text;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", unsigned(code));
  return hex;
}
