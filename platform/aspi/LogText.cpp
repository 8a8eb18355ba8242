/*
 * Formats into a stack buffer, then seeks to the end, writes and flushes before returning.
 */
#include "LogText.h"

#include <cstdarg>

void AppendLogText(std::FILE* file, const char* format, ...) {
  if (!file || !format) return;
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fseek(file, 0, SEEK_END);
  std::fputs(text, file);
  std::fflush(file);
}
