// Project script lines that carry control characters (a Linux file name may hold a tab or a line break):
// such a line is written as "ESCAPED " followed by the line with every control character and '%' as "%XX".
// Lines without the prefix are read as they stand, so projects written before keep their meaning.
#pragma once

#include "wintypes.h"

inline constexpr char kEscapedLinePrefix[] = "ESCAPED ";

bool HasControlCharacter(const CString& text);
// The line (without its line end) in the escaped form, prefix included.
CString EscapeScriptLine(const CString& line);
// Takes the prefix off and decodes the rest in place. False (line unchanged) for a line without the prefix
// or with a '%' not followed by two hexadecimal digits; malformed tells the two apart.
bool UnescapeScriptLine(CString& line, bool& malformed);
