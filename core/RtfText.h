// The text of a rich-text (RTF) document, without its formatting: paragraphs and line breaks become line
// ends, tabs stay, hexadecimal and Unicode escapes become their characters (UTF-8), and the groups that
// hold no text (font and colour tables, style sheets, document information, pictures, "\*" groups) are
// left out. Text that is not RTF comes back unchanged.
#pragma once

#include "wintypes.h"

bool IsRtfText(const CString& text);
CString RtfToPlainText(const CString& text);
