// Where a file's siblings go: its folder, and a new work file beside it that is renamed over it when whole.
#pragma once

#include <string>

namespace fileplace {

// The folder part of a path: "." for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);

// A new file beside target ("<target>.~xxxxxxxx"), created exclusively for writing (mode 0644, no link
// followed); its name in work. The descriptor, or -1 with errno set.
int CreateBeside(const std::string& target, std::string& work);

}  // namespace fileplace
