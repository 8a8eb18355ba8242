// Appending formatted text to an open log file: the SCSI layer's error log and the emulator unit share it.
#pragma once

#include <cstdio>

// Appends formatted text (at most 2047 characters) to the end of an open file; a null file does nothing.
void AppendLogText(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
