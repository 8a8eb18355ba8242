// Where a line of a text file ends: at LF, CR LF, or CR alone (as an old Mac editor saves). Every reader of
// projects and INI files splits its lines here, so that no line end is read as part of a line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace ini {

struct TextLine {
  std::string_view text;  // without its line end
  std::string_view eol;   // "\r\n", "\n", "\r", or empty for a last line without one
};

// The line that begins at pos; pos moves past its line end. Call while pos < text.size().
TextLine NextLine(std::string_view text, size_t& pos);

// The length of text up to and with the end of its last whole line (0 when it holds none).
size_t WholeLinesLength(std::string_view text);

// Reads the next line of any length from file into line, without its line end; false at the end of the file.
// The file is the caller's thread's alone.
bool ReadTextLine(std::FILE* file, std::string& line);

}  // namespace ini
