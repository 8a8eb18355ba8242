// The File menu's recent files: the "Recent File" item stands for the list, one item a file
// ("&1 /path/name.CPJ"), commands 57616 to 57619; without files it shows disabled as "Recent File".
#pragma once

#include <functional>
#include <string>

#include "wintypes.h"

inline constexpr UINT kRecentFileFirstCommand = 57616;
inline constexpr UINT kRecentFileLastCommand = 57619;

// The item text of the list's entry index (0-based): its number as mnemonic, then the path.
CString RecentFileMenuText(size_t index, const std::string& path);

// Handlers of the recent-file commands at the application level. open(path) opens a project and
// answers whether it opened; a file that does not open leaves the list.
void RegisterRecentFileCommands(const std::function<bool(const std::string& path)>& open);
