// Files named by a project, a source or the user are opened without blocking and read only when they are
// regular files: a FIFO, socket or device named as a file is an error, never a hang or an endless read.
#pragma once

#include <cstddef>
#include <string>

enum class RegularFileStatus { kOk, kMissing, kNotRegular, kTooLarge, kReadError };

// Opens path for reading (non-blocking, close-on-exec) and checks that it is a regular file; a symbolic
// link to one is taken. Returns the descriptor, in blocking mode again, or -1 with *status saying why.
int OpenRegularFile(const char* path, RegularFileStatus* status = nullptr);

// Reads the whole regular file at path into out. A file larger than maxBytes is kTooLarge (out then
// holds its first maxBytes bytes).
RegularFileStatus ReadRegularFile(const char* path, size_t maxBytes, std::string& out);
