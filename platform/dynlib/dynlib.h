// Dynamic libraries. A library is loaded only by an absolute path (never through the loader's search
// path), with every symbol resolved at once and none made visible to later loads.
#pragma once

#include <string>

namespace dynlib {

using Handle = void*;

// Loads the library at an absolute path once it has passed CheckLibraryFile (LibraryCheck.h); null on
// failure with the reason in *error (when given).
Handle Load(const std::string& absolutePath, std::string* error = nullptr);
// Address of an exported symbol, or null.
void* Symbol(Handle library, const char* name);
// Releases one load of the library.
void Free(Handle library);

}  // namespace dynlib
