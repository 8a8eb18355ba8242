#include "HtmlHelp.h"

#include <filesystem>

#include "proc.h"

HtmlHelpResult OpenHtmlHelp(const std::string& chmPath) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(chmPath, error)) return HtmlHelpResult::kNoFile;
  // xdg-open itself starts even when nothing can show the file: ask the desktop first.
  std::string viewer;
  if (proc::RunProgramOutput({"xdg-mime", "query", "default", kHtmlHelpMimeType}, viewer, 4096) != 0 ||
      viewer.find_first_not_of(" \t\r\n") == std::string::npos)
    return HtmlHelpResult::kNoViewer;
  return proc::OpenWithDesktop(chmPath) ? HtmlHelpResult::kOpened : HtmlHelpResult::kNoViewer;
}
