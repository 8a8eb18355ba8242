#include "RecentFilesMenu.h"

#include <sys/stat.h>

#include <cerrno>

#include "AppMessages.h"
#include "CommandRouter.h"
#include "MainMenu.h"
#include "RecentFileList.h"
#include "ResStrings.h"

namespace {
constexpr UINT kIdsRecentFileGone = 6410020;
}  // namespace

CString RecentFileMenuText(size_t index, const std::string& path) {
  CString text = "&" + std::to_string(index + 1) + " ";
  for (char c : path) {
    if (c == '&') text += '&';  // shown as it is, not as a mnemonic
    text += c;
  }
  return text;
}

void RegisterRecentFileCommands(const std::function<bool(const std::string& path)>& open) {
  auto run = [open](UINT id) {
    CRecentFileList list;
    list.Load();
    const size_t index = id - kRecentFileFirstCommand;
    if (index >= list.Entries().size()) return;
    const std::string path = list.Entries()[index];
    // A file that is gone leaves the list with a word, instead of an offer to make a new project there.
    struct stat st;
    const bool gone = ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    if (gone) AppMessageBox(FormatMessageText(LoadResString(kIdsRecentFileGone), {path}).c_str(), MB_OK | MB_ICONEXCLAMATION);
    if (!gone && open(path)) return;
    CRecentFileList now;  // the open may have changed the list
    now.Load();
    const auto& entries = now.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] != path) continue;
      now.Remove(i);
      now.Save();
      break;
    }
  };
  auto update = [](CCmdUI& ui) {
    CRecentFileList list;
    list.Load();
    const size_t index = ui.id - kRecentFileFirstCommand;
    if (index < list.Entries().size()) {
      ui.SetText(RecentFileMenuText(index, list.Entries()[index]));
      ui.Enable(true);
    } else if (index == 0) {
      ui.SetText(LoadResString(kMenuTextBase + kRecentFileFirstCommand));
      ui.Enable(false);
    } else {
      ui.Remove();
    }
  };
  GetCommandRouter().SetHandler(CommandLevel::App, kRecentFileFirstCommand, kRecentFileLastCommand, run, update);
}
