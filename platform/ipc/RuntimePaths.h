// Where the lock files and sockets of a name live inside the runtime folder (internal to the ipc layer).
#pragma once

#include <string>

namespace ipc::detail {

// A name turned into one safe file-name component: separators, '%', control characters and a leading
// dot are percent-encoded, so no name can climb out of the folder or hide; long names are shortened
// with a hash. Empty for an empty name.
std::string FileComponent(const std::string& name);

// "<runtime folder>/<component><suffix>"; empty when there is no safe folder or the name is empty.
std::string PathInRuntimeFolder(const std::string& name, const char* suffix);

}  // namespace ipc::detail
