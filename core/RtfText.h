// Rich text (RTF) as the program shows it: text formatting only. Paragraphs and line breaks, tabs,
// bold, italic, underline, font sizes, colours from the colour table, hexadecimal escapes ("\'hh", in the
// code page "\ansicpg" declares, 1252 without it) and Unicode escapes are read; the groups that hold no
// text (font and colour tables, style sheets, document information, pictures, objects, field instructions,
// "\*" groups) are left out, so nothing embedded in a document is ever acted on. Text that is not RTF
// comes back unchanged.
#pragma once

#include <vector>

#include "wintypes.h"

struct RtfRun {
  CString text;  // UTF-8; "\n" ends a paragraph or line, "\t" is a tab
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int halfPoints = 0;  // font size in half points, 0: the default
  int color = -1;      // 0xRRGGBB, -1: the default colour
};

bool IsRtfText(const CString& text);
// The runs of equal formatting in reading order (one unformatted run for text that is not RTF).
std::vector<RtfRun> ParseRtf(const CString& text);
// The text without its formatting.
CString RtfToPlainText(const CString& text);
// The formatted text as HTML for a text browser; plain text is escaped and keeps its line breaks.
// Without colors the text takes the browser's own text colour.
CString RtfToHtml(const CString& text, bool colors = true);
