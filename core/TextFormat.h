// Texts the program writes and reads in its own files and shows in its windows: quoting and tokens of
// project script lines, writing text lines, sizes in bytes/KB/MB/GB, block counts as CD times, network
// share names, and the 32-bit checksum of the title record.
#pragma once

#include <initializer_list>

#include <cstdio>

#include "PathStrings.h"
#include "wintypes.h"

// String table ids of the size and share texts.
enum : UINT {
  IDS_SIZE_BYTES = 686,  // "%s Bytes"
  IDS_SIZE_KB = 687,     // "%s KB"
  IDS_SIZE_GB = 694,     // "%s GB"
  IDS_SIZE_MB = 695,     // "%s MB"
  IDS_SHARE_ON_SERVER = 329,  // "%s on '%s'"
};

// FormatByteSize flags.
enum : UINT {
  FBS_BYTES_ONLY = 1,   // always in bytes
  FBS_WITH_BYTES = 2,   // "1.5 KB (1536 Bytes)"
};

// CD time.
inline constexpr DWORD kBlocksPerSecond = 75;
inline constexpr DWORD kBlocksPerMinute = 4500;
inline constexpr DWORD kBlocksPerHour = 270000;

// out = in with every double quote doubled; returns out.
CString& QuoteString(const CString& in, CString& out);
// The same as a new string (empty for a null argument).
CString QuoteStringStatic(const char* in);

// Takes the next token off a script line: blanks separate tokens, double quotes enclose blanks, a doubled
// double quote stands for one. The line keeps the rest. Returns 1 when the token is not empty.
int GetNextToken(CString& line, CString& token);
// Prepares one line of a project file section: trimmed, "#" comments skipped, "#!" removed, one blank
// appended to end the last token. Returns 0 for a line to be skipped.
int CleanScriptLine(CString& line);

// Writes the line (as it stands, no line end added). On a write error the error is shown to the user and
// the result is 0; else 1. fileName names the file in the message.
int WriteFileLine(std::FILE* file, const CString& line, const CString& fileName = CString());

// The user's decimal separator (its first character) from the numeric locale; "." when there is none.
CString UserDecimalSeparator();
// A size as text: "1000 Bytes", "0.97 KB", "1.5 KB", "700 MB", "1 GB" (three digits, cut, not rounded).
// The all-ones size means unknown and gives an empty text. With FBS_WITH_BYTES a size shown in a larger
// unit is followed by its bytes form: "1.5 KB (1536 Bytes)". Returns out.
const CString& FormatByteSize(ULONGLONG size, CString& out, UINT flags = 0);
const CString& FormatByteSize(DWORD low, DWORD high, CString& out, UINT flags = 0);
// The same with the decimal separator given.
const CString& FormatByteSize(ULONGLONG size, CString& out, UINT flags, const CString& decimalSeparator);

// A block count as a CD time: "mm:ss" ("mm:ss:ff" with frames) below 409500 blocks (91 minutes), else
// "hh:mm:ss" ("hh:mm:ss:ff"). Returns out.
const CString& FormatBlockTime(CString& out, DWORD blocks, BOOL frames);

// For a network path ("//server/share…", or "\\server\share…" with sep '\\'): out = "Share on 'Server'"
// (string 329, each name in lower case with its first letter upper case); returns 1. Returns 0 and leaves
// out unchanged when the path does not begin with two separators or has none after the server name.
int FormatShareName(CString& out, const char* path, char sep = kPathSeparator);

// Reflected table CRC over polynomial 0xEDB88320, starting at 0, without final inversion.
DWORD ComputeCrc32(const BYTE* data, int length);

// A string-table text with its "%s" placeholders filled by the arguments in turn; "%%" gives "%".
// The text is never used as a printf format.
CString FormatPercentS(const CString& pattern, std::initializer_list<CString> args);
