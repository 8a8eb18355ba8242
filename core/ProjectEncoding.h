// The text encoding of project files. The program writes UTF-8; a project file written on Windows holds
// its names in code page 1252. A file that is not well-formed UTF-8 from its first byte to its last is
// read as code page 1252: the open reads a UTF-8 copy of it, and the next save writes UTF-8.
#pragma once

// True when the regular file at path is well-formed UTF-8 throughout; false also when it cannot be read.
bool IsUtf8File(const char* path);

// Writes the regular file at path, read as code page 1252, as UTF-8 into the existing file copy
// (replacing its contents). False when a read or a write fails.
bool CopyWindows1252AsUtf8(const char* path, const char* copy);
