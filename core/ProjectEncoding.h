// The text encoding of project files. The program writes UTF-8 and marks its projects so (a Linux file name
// in them may hold any byte and is kept as it is); a project file written on Windows holds its names in code
// page 1252. Which file is which is decided by the INI layer (IniEncoding.h) for every reader: the open reads
// a code-page file through a UTF-8 copy of it, and the next save writes UTF-8.
#pragma once

#include "IniEncoding.h"

// Writes the regular file at path, read as code page 1252, as UTF-8 into the existing file copy
// (replacing its contents). False when a read or a write fails.
bool CopyWindows1252AsUtf8(const char* path, const char* copy);
