// The optional title record beside the program (the program's path with ".CFG" for its extension):
// 176 bytes, u32 covered length (at most 176), u32 unused, u32 checksum (ComputeCrc32 over the covered
// bytes with the checksum field taken as 0), then the title, NUL-terminated, at most 164 bytes. All
// numbers little-endian.
#pragma once

#include <optional>
#include <string>

inline constexpr size_t kTitleRecordSize = 176;
inline constexpr size_t kTitleOffset = 12;

// Path of the record for a program path: everything from the last '.' of the file name replaced by
// ".CFG" (or ".CFG" appended when the name has no dot).
std::string TitleRecordPath(const std::string& programPath);
// The title of a valid record; nothing for a missing, short or damaged one.
std::optional<std::string> ParseTitleRecord(const std::string& bytes);
std::optional<std::string> ReadTitleRecord(const std::string& path);
// A valid record for a title (cut to 163 bytes on a character boundary) covering all 176 bytes.
std::string BuildTitleRecord(const std::string& title);
