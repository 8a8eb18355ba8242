// Help on this platform: the user guide, HTML pages installed under share/doc/tessaro/<language>/, shown by
// the desktop's viewer for web pages.
#pragma once

#include <string>

enum class HtmlHelpResult { kOpened, kNoFile, kNoViewer };

inline constexpr const char* kHtmlHelpMimeType = "text/html";
// The guide's contents and its index of terms.
inline constexpr const char* kGuideContents = "index.html";
inline constexpr const char* kGuideIndex = "help-index.html";

// The guide's pages for what the user looks at.
namespace guide {
inline constexpr const char* kMainWindow = "main-window.html";
inline constexpr const char* kDataDisc = "data-disc.html";
inline constexpr const char* kAudioDisc = "audio-disc.html";
inline constexpr const char* kVideoCd = "video-cd.html";
inline constexpr const char* kRecording = "recording.html";
inline constexpr const char* kImages = "images.html";
inline constexpr const char* kAppending = "appending.html";
inline constexpr const char* kSpanning = "spanning.html";
inline constexpr const char* kSettings = "settings.html";
}  // namespace guide

// The window property that names a dialog's page: F1 in the dialog opens it, in a dialog without one the
// guide's index.
inline constexpr const char* kHelpPageProperty = "tessaroHelpPage";

// The guide's folder for a program in programFolder: <prefix>/share/doc/tessaro beside an installed program
// (<prefix>/lib/tessaro), else share/doc/tessaro of the build tree; the installed place when neither holds it.
std::string UserGuideFolder(const std::string& programFolder);
// A page of the guide in the language, the English one where that language has none.
std::string UserGuidePage(const std::string& guideFolder, const std::string& language, const std::string& page);

// Opens the page with the desktop's viewer; kNoViewer when the desktop has none for web pages.
HtmlHelpResult OpenHtmlHelp(const std::string& pagePath);
