// Loading the "[ISO9660]" section of a project file, and the error log offered afterwards.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <utility>

#include "AppMessages.h"
#include "AppSettings.h"
#include "IniLines.h"
#include "IsoScript.h"
#include "IsoScriptLog.h"
#include "IsoScriptTextIds.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "RegularFile.h"
#include "TempFiles.h"
#include "TessaroDoc.h"
#include "TextFormat.h"
#include "AddSources.h"
#include "proc.h"

namespace {

// One line of any length without its line end; false at the end of the file.
bool ReadLine(std::FILE* file, CString& line) { return ini::ReadTextLine(file, line); }

// Only the text is upper-cased, so the two literals must stay in capitals: "[iso9660]" matches,
// and whatever follows the closing bracket is ignored.
bool IsSectionStart(const CString& cleaned) {
  auto starts = [&](const char* s) {
    for (size_t i = 0; s[i]; ++i)
      if (i >= cleaned.size() || std::toupper(static_cast<unsigned char>(cleaned[i])) != s[i]) return false;
    return true;
  };
  return starts("[ISO9660]") || starts("[ISO9660MS]");
}

// One handler for the whole process, handed out by reference so that the setter can swap it and
// the load can test whether it is set.
std::function<void(const CString&)>& ScriptLogHandler() {
  static std::function<void(const CString&)> handler;
  return handler;
}

CString ReadLog(const CString& path) {
  CString text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
  }
  return text;
}

std::function<void(const CString&, const CString&)>& ScriptRenameHandler() {
  static std::function<void(const CString&, const CString&)> handler;
  return handler;
}

}  // namespace

// Gives back the handler that was set before, so that a caller can put it back when its own is
// done.
std::function<void(const CString&, const CString&)> SetScriptRenameHandler(
    std::function<void(const CString& given, const CString& made)> handler) {
  return std::exchange(ScriptRenameHandler(), std::move(handler));
}

// Without a handler the rename is dropped silently; the naming itself has already happened in
// Commit.
void NoteScriptRename(const CString& given, const CString& made) {
  if (ScriptRenameHandler()) ScriptRenameHandler()(given, made);
}

std::function<void(const CString&)> SetScriptLogHandler(std::function<void(const CString& text)> handler) {
  return std::exchange(ScriptLogHandler(), std::move(handler));
}

BOOL OpenInExternalEditor(const CString& file) {
  const CString& editor = GetAppSettings().m_externalEditor;
  if (editor.empty()) return FALSE;
  return proc::StartProgram({editor, file}).started ? TRUE : FALSE;
}

// Returns 0 only while the tree is still untouched: the file does not open, has no section, or
// there is no root. From the reset on it returns 1 even when lines failed, and the log tells
// which.
BOOL LoadIsoScript(const char* projectFile, CIsoScriptJob& job, CFsDirEntry* root) {
  // Opened without blocking on a FIFO or device in the project file's place.
  const int fd = projectFile ? OpenRegularFile(projectFile, O_RDONLY, FileKind::Regular) : -1;
  std::FILE* file = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (fd >= 0 && !file) close(fd);
  if (!file) {
    AppMessageBoxId(IDS_SCRIPT_OPEN_PROJECT, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  CString logName;
  RegisterTempFile(GetTempPath().c_str(), "LOG", 0, logName, 0);
  CIsoScriptLog log(logName);
  log.SetDeleteOnDestruction(TRUE);

  CString raw, line;
  int number = 0;
  bool found = false;
  while (ReadLine(file, raw)) {
    ++number;
    line = raw;
    if (CleanScriptLine(line) && IsSectionStart(line)) {
      found = true;
      break;
    }
  }
  if (!found) {
    std::fclose(file);
    return 0;
  }
  if (root) job.m_root = root;
  if (!job.m_root) {
    std::fclose(file);
    return 0;
  }
  job.SetStatusText(LoadResString(IDS_SCRIPT_LOADING));
  // The old contents go only after the checks above, so a project file without the section leaves
  // the tree as it was.
  job.m_root->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  // Sources left out while folders are added go into the load's log.
  auto previousNotice = SetAddNoticeHandler([&log](const CString& text) { log.Write((text + "\n").c_str()); });
  {
    // The reader lives in its own block, so that its destructor has run before the notice handler
    // is put back and the filters are applied.
    CIsoScript script(job, &log);
    SavedSource saved;
    while (ReadLine(file, raw)) {
      ++number;
      // Tested on the raw line, ahead of the cleaning. What it notes belongs to the next
      // statement.
      if (ParseSavedSourceLine(raw, saved)) {
        script.NoteSavedSource(saved);
        continue;
      }
      line = raw;
      if (!CleanScriptLine(line)) continue;
      // The header of the next section ends this one.
      if (line[0] == '[') break;
      const DWORD result = script.ParseLine(nullptr, line, raw, number);
      // An unknown statement word comes back as a line error and ends the reading. A line error
      // from a handler was turned into 0 by ParseLine, so there the next line is read.
      if (result & (ISR_LINE_ERROR | 0x4000)) break;
    }
    // Closes an AUTORUN block whose end line never came, so that its entry is in the tree before
    // the filters run.
    script.Finish();
  }
  // The handler set above holds a reference to the local log, so it must be replaced before this
  // function returns.
  SetAddNoticeHandler(std::move(previousNotice));
  std::fclose(file);
  job.m_root->ApplyFilters(TRUE);
  job.RestorePlacementOrder();
  job.SetStatusText(CString());

  if (log.HasContent()) {
    NoteProjectOpenLoss();  // what the log names is not in the tree: a save over the file would lose it
    // Closing flushes the buffered text; ReadLog and the editor open the file again by its path.
    log.Close();
    if (ScriptLogHandler()) {
      ScriptLogHandler()(ReadLog(log.GetPath()));
    } else if (GetMessageService().Show(
                   {LoadResString(IDS_SCRIPT_VIEW_LOG), GetAppName(), MB_YESNO | MB_ICONQUESTION}) == IDYES) {
      // The editor reads the file by its path, so the log's destructor must not delete it.
      log.SetDeleteOnDestruction(FALSE);
      if (!OpenInExternalEditor(log.GetPath()))
        AppMessageBoxId(IDS_SCRIPT_EDITOR_FAILED, MB_OK | MB_ICONEXCLAMATION);
    }
  }
  job.ContentsChanged();
  return 1;
}
