// Conversions between the program's texts (UTF-8), ISO 9660 names (code page 850 bytes, fixed tables)
// and Joliet names (UTF-16). Every conversion is bounded and cuts only on character boundaries.
#pragma once

#include <string>

#include "wintypes.h"

// UTF-16 text, as Joliet names are held.
using WString = std::u16string;

// UTF-8 to UCS-2, as Joliet names and texts are (malformed bytes become U+FFFD, a character outside the
// Basic Multilingual Plane "_").
WString AnsiToWide(const CString& text);
// The same of a zero-ended text (null: empty), without a copy of it when it is plain ASCII.
WString AnsiToWide(const char* text);
// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
CString WideToAnsi(const WString& text);
CString WideToAnsi(const char16_t* text);
// Into a buffer of n bytes: cut on a character boundary, always zero-ended (n 0: nothing written).
void WideToAnsiBuf(const char16_t* text, char* buffer, size_t n);
// Into a buffer of n UTF-16 units: cut before a split surrogate pair; the last unit is forced to 0.
void AnsiToWideBuf(const char* text, char16_t* buffer, size_t n);

// Code page 850 bytes to UTF-8.
CString OemToAnsi(const char* oem);
// UTF-8 to code page 850; a character the code page lacks becomes '?', which no name level allows.
CString AnsiToOem(const CString& text);
// The same of a zero-ended text (null: empty), copied once when it is plain ASCII.
CString AnsiToOem(const char* text);
// One character of code page 850 for a code point, or 0 when the code page lacks it.
BYTE UnicodeToOem(char32_t c);
char16_t OemToUnicode(BYTE c);

// Fixed case mapping (ASCII, Latin-1, Latin Extended-A), independent of the locale.
char32_t UpperCodePoint(char32_t c);
char32_t LowerCodePoint(char32_t c);
// UTF-8 text with letters raised by UpperCodePoint.
CString UpperAnsi(const CString& text);

// Decodes the code point at text[i] (UTF-8) and advances i, as the formatter does: a malformed sequence
// gives U+FFFD and skips one byte.
char32_t NextCodePoint(const CString& text, size_t& i);
void AppendUtf8(CString& out, char32_t c);

// The local offset from GMT in 15-minute units (the settings object's time-zone offset / 15).
int LocalGmtQuarterHours();
