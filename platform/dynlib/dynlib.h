// Dynamic libraries. A library is loaded only by an absolute path (never through the loader's search
// path), with every symbol resolved at once and none made visible to later loads.
#pragma once

#include <string>

namespace dynlib {

using Handle = void*;

// Loads the library at an absolute path once it has passed CheckLibraryFile (LibraryCheck.h) and, the first
// time in a run, a load by the probe program in a process of its own; null on failure with the reason in
// *error (when given). Every library that is there but is not loaded is named on standard error with the
// reason (ReportSkippedLibrary).
Handle Load(const std::string& absolutePath, std::string* error = nullptr);
// The one line that names a library left unloaded and why.
void ReportSkippedLibrary(const std::string& path, const std::string& reason);

// The probe program's file name, beside the running program.
inline constexpr const char* kProbeProgramName = "libprobe";
// Where the probe program is: beside the running program, unless a test set another.
std::string ProbeProgram();
void SetProbeProgram(const std::string& path);
// Address of an exported symbol, or null.
void* Symbol(Handle library, const char* name);
// Releases one load of the library.
void Free(Handle library);

}  // namespace dynlib
