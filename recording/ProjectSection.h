// The project-file sections of the image jobs: finding a job's section and appending one.
#pragma once

#include <vector>

#include "wintypes.h"

enum class SectionRead { kFound, kNoSection, kCannotOpen };

// The lines of section header (exact case, at the start of a cleaned line) up to the next line that
// begins with "[", each cleaned (CleanScriptLine) and without its closing blank; empty lines skipped.
// Lines are cut at 1024 characters.
SectionRead ReadProjectSection(const char* projectFile, const CString& header, std::vector<CString>& lines);

// Appends text to the end of the project file. On failure shows string 403 (cannot open) or 437 with the
// file name (cannot write) and gives FALSE.
BOOL AppendProjectText(const char* projectFile, const CString& text);

// The value after key when line begins with it (exact case).
bool TakeKey(const CString& line, const char* key, CString& value);
// Lowercase hexadecimal without prefix, and its reading (0 for no digits).
CString Hex(DWORD value);
DWORD ParseHex(const CString& text);
