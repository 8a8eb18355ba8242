// The text encoding of INI files, settings and projects alike, decided here for every reader. A file is
// taken byte for byte (UTF-8, and any other bytes a Linux file name holds kept as they are) when it is
// well-formed UTF-8 or when its first section carries the mark "Encoding=UTF-8", which the program writes
// into every project: a name that is not UTF-8 never makes the program's own file a code-page file. Any
// other file was written on Windows and is read as code page 1252.
#pragma once

#include <string>
#include <string_view>

namespace ini {

// The line a file written by the program carries in its first section.
inline constexpr char kUtf8MarkLine[] = "Encoding=UTF-8";
// The mark is looked for within this many bytes from the start of the file.
inline constexpr size_t kUtf8MarkHead = size_t(64) << 10;

// True when the first section of text (within its first kUtf8MarkHead bytes) holds the key "Encoding"
// with the value "UTF-8" (names and value without regard to case).
bool CarriesUtf8Mark(std::string_view text);

// True when the bytes are to be read as code page 1252: neither well-formed UTF-8 nor marked.
bool IsWindows1252Text(std::string_view bytes);

// The same decision for the regular file at path, read in chunks (the file is not held whole); false when
// it cannot be read.
bool IsWindows1252File(const char* path);

}  // namespace ini
