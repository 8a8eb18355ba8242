// Help on this platform: the user guide, HTML pages installed under share/doc/tessaro/<language>/, shown by
// the desktop's viewer for web pages.
#pragma once

#include <string>

enum class HtmlHelpResult { kOpened, kNoFile, kNoViewer };

inline constexpr const char* kHtmlHelpMimeType = "text/html";
// The guide's contents and its index of terms.
inline constexpr const char* kGuideContents = "index.html";
inline constexpr const char* kGuideIndex = "help-index.html";

// The guide's folder for a program in programFolder: <prefix>/share/doc/tessaro beside an installed program
// (<prefix>/lib/tessaro), else share/doc/tessaro of the build tree; the installed place when neither holds it.
std::string UserGuideFolder(const std::string& programFolder);
// A page of the guide in the language, the English one where that language has none.
std::string UserGuidePage(const std::string& guideFolder, const std::string& language, const std::string& page);

// Opens the page with the desktop's viewer; kNoViewer when the desktop has none for web pages.
HtmlHelpResult OpenHtmlHelp(const std::string& pagePath);
