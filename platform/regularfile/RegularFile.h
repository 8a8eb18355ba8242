// Opening a file named by a user, a project or a source. The name is opened non-blocking (a FIFO or a
// device never holds the caller), checked to be a regular file (a block device only where the caller
// reads devices) and only then handed back, in blocking mode, for reading or writing.
#pragma once

#include <cstdio>

#include "wintypes.h"

enum class FileKind { Regular, RegularOrBlockDevice };

// Why OpenRegularFile refused a name.
enum class OpenRefusal { None, Missing, NotRegular, Failed };

// open(2) of path with flags (O_RDONLY, O_RDWR, O_WRONLY | O_APPEND, O_NOFOLLOW, ...; O_CLOEXEC is always
// added, O_CREAT is refused). Returns the descriptor, or -1 with errno and *why set. A name that is not a
// regular file (or block device where allowed) gives -1 with errno EINVAL (EISDIR for a folder).
int OpenRegularFile(const char* path, int flags, FileKind kind = FileKind::Regular, OpenRefusal* why = nullptr);

// The same as a stdio stream: mode "rb" or "ab" (read, or append to an existing file). Null on refusal.
std::FILE* OpenRegularStream(const char* path, const char* mode, OpenRefusal* why = nullptr);

#include <cstddef>
#include <string>

// The read-only form with a single status, for callers that only read a whole file.
enum class RegularFileStatus { kOk, kMissing, kNotRegular, kTooLarge, kReadError };

// Opens path for reading and checks that it is a regular file; a symbolic link to one is taken. Returns
// the descriptor, in blocking mode, or -1 with *status saying why.
int OpenRegularFile(const char* path, RegularFileStatus* status = nullptr);

// Reads the whole regular file at path into out. A file larger than maxBytes is kTooLarge (out then
// holds its first maxBytes bytes).
RegularFileStatus ReadRegularFile(const char* path, size_t maxBytes, std::string& out);
