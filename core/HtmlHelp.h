// HTML Help on this platform: the help file "tessaro.chm" beside the program, shown by the desktop's
// viewer for its type (xdg-open).
#pragma once

#include <string>

enum class HtmlHelpResult { kOpened, kNoFile, kNoViewer };

inline constexpr const char* kHtmlHelpMimeType = "application/vnd.ms-htmlhelp";

// Opens the help file with the desktop's viewer; kNoViewer when the desktop has none for its type.
HtmlHelpResult OpenHtmlHelp(const std::string& chmPath);
