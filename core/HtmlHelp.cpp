/*
 * Locates the user guide relative to the program, picks a page in the wanted language and has the
 * desktop show it. The folder and language choices test for files on disk and fall back without an
 * error, so callers learn of a missing guide from the result of OpenHtmlHelp.
 */
#include "HtmlHelp.h"

#include <filesystem>

#include "proc.h"

namespace {

bool IsFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Works on the text alone: /opt/lib/x/../../share becomes /opt/share, whether or not the folders
// exist.
std::string Normal(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

}  // namespace

std::string UserGuideFolder(const std::string& programFolder) {
  const std::string installed = Normal(programFolder + "/../../share/doc/tessaro");
  const std::string built = Normal(programFolder + "/../share/doc/tessaro");
  for (const std::string& folder : {installed, built})
    if (IsFile(folder + "/en/" + kGuideContents)) return folder;
  return installed;
}

std::string UserGuidePage(const std::string& guideFolder, const std::string& language, const std::string& page) {
  const std::string own = guideFolder + "/" + language + "/" + page;
  // The English path is returned untested; OpenHtmlHelp answers kNoFile when it is missing.
  return !language.empty() && IsFile(own) ? own : guideFolder + "/en/" + page;
}

HtmlHelpResult OpenHtmlHelp(const std::string& pagePath) {
  if (!IsFile(pagePath)) return HtmlHelpResult::kNoFile;
  // xdg-open itself starts even when nothing can show the page: ask the desktop first.
  std::string viewer;
  if (proc::RunProgramOutput({"xdg-mime", "query", "default", kHtmlHelpMimeType}, viewer, 4096) != 0 ||
      viewer.find_first_not_of(" \t\r\n") == std::string::npos)
    return HtmlHelpResult::kNoViewer;
  return proc::OpenWithDesktop(pagePath) ? HtmlHelpResult::kOpened : HtmlHelpResult::kNoViewer;
}
