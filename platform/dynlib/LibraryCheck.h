// The check a library passes before the dynamic loader maps it: a file the loader would map past its end
// (cut short in copying, say) ends the process with SIGBUS inside the loader, where nothing can catch it.
#pragma once

#include <string>

namespace dynlib {

// True when the file at path is a shared library for this computer (ELF class, byte order and machine of
// this program) whose headers and every segment's file range lie inside the file; else false with the
// reason in *error (when given).
bool CheckLibraryFile(const std::string& path, std::string* error = nullptr);

}  // namespace dynlib
