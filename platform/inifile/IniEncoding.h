// The text encoding of INI files, settings and projects alike, decided here for every reader. A file is
// taken byte for byte (UTF-8, and any other bytes a Linux file name holds kept as they are) when it is
// well-formed UTF-8, when it begins with the byte order mark text editors put before UTF-8 (readers skip
// the mark), or when its first section carries the mark "Encoding=UTF-8" (any usual spelling: "UTF8",
// "utf_8", the code page "65001", "cp65001"), which the program writes into every project: a name that is not UTF-8 never makes the
// program's own file a code-page file. Any other file was written on Windows and is read as code page 1252.
#pragma once

#include <string>
#include <string_view>

namespace ini {

// The line a file written by the program carries in its first section.
inline constexpr char kUtf8MarkLine[] = "Encoding=UTF-8";
// The mark is looked for within this many bytes from the start of the file.
inline constexpr size_t kUtf8MarkHead = size_t(64) << 10;

// The byte order mark of UTF-8, and text without it when it begins with it.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
std::string_view SkipUtf8Bom(std::string_view text);

// True when value names UTF-8: "UTF-8", "UTF8", "utf_8", or its code page "65001", "cp65001" (without
// regard to case, '-', '_' or blanks).
bool NamesUtf8(std::string_view value);

// True when text begins with the byte order mark, or when the first section of text (within its first kUtf8MarkHead bytes) holds the key "Encoding"
// with a value that NamesUtf8 (the name without regard to case).
bool CarriesUtf8Mark(std::string_view text);

// True when the bytes are to be read as code page 1252: neither well-formed UTF-8 nor marked.
bool IsWindows1252Text(std::string_view bytes);

// The same decision for the regular file at path, read in chunks (the file is not held whole); false when
// it cannot be read.
bool IsWindows1252File(const char* path);

}  // namespace ini
