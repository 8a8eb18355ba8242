// Opening a source file by name for reading without ever blocking on what is not a file: the name is opened
// non-blocking, only a regular file (or a block device where reading a device is the job) is kept, and its
// descriptor is switched back to blocking reads.
#pragma once

enum class SourceKind { RegularFile, RegularFileOrBlockDevice };

// The descriptor, or -1 with errno set. *notRegular (when given) tells that the name exists but is a FIFO,
// socket, folder or other device, which is refused.
int OpenSourceForReading(const char* path, SourceKind kind, bool* notRegular = nullptr);
