// The data-disc job's image build: fast window, layout, the image data file and index, the report log.
#include <cstdio>

#include "AppMessages.h"
#include "AppSettings.h"
#include "BootImageInfo.h"
#include "CCDJobFSys.h"
#include "FSysTextIds.h"
#include "FsEntry.h"
#include "FileOps.h"
#include "IsoHostCallbacks.h"
#include "LayerlapSet.h"
#include "MessageService.h"
#include "NameRules.h"
#include "OnTheFlyReader.h"
#include "SourceReader.h"
#include "ReportLog.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "TempFiles.h"
#include "WriteAsLaidOut.h"
#include "proc.h"

// The status line through the host callbacks (CCDJobFSys.cpp).
void FSysSetStatusText(const char* text);

namespace {

// The largest positive LONG, stored as the fast window when the factor is 0 or when a limit is
// missing from the settings.
constexpr LONG kUnlimitedWindow = 0x7FFFFFFF;

// Id 0 clears the status line without loading a string.
void SetStatusId(UINT id) { FSysSetStatusText(id ? LoadResString(id).c_str() : ""); }

// One log pointer for the whole process, handed out by reference so that callers can replace or
// clear the static itself.
CReportLog*& Log() {
  static CReportLog* log = nullptr;
  return log;
}

// Deletes the log after the readers have let go of it.
void DeleteLog() {
  CReportLog*& log = Log();
  if (!log) return;
  ForgetOnTheFlyLog(log);
  // The source reader may hold another log by now; only a pointer to the one being deleted is
  // cleared, so that no dangling pointer stays behind.
  if (GetSourceReader().GetReportLog() == log) GetSourceReader().SetReportLog(nullptr);
  delete log;
  log = nullptr;
}

}  // namespace

// Looks up the limits for factor n and falls back to the unnumbered pair. With n = 8 it reads
// "Fast Window 8" and "Fast Max File 8"; -1 stands for a missing value.
void CCDJobFSys::SetupFastWindow(int n) {
  IsoFmtSetFastWindow(n);
  VOLREC* v = GetFSysVolume();
  if (!v) return;
  if (n == 0) {
    v->fastWindow = kUnlimitedWindow;
    return;
  }
  char key[40];
  std::snprintf(key, sizeof key, "Fast Window %d", n);
  int window = ReadSettingInt("ISO9660", key, -1);
  std::snprintf(key, sizeof key, "Fast Max File %d", n);
  int maxFile = ReadSettingInt("ISO9660", key, -1);
  // The window alone decides the fallback: without it both values are read again, so a numbered
  // file limit on its own is dropped.
  if (window == -1) {
    window = ReadSettingInt("ISO9660", "Fast Window", -1);
    maxFile = ReadSettingInt("ISO9660", "Fast Max File", -1);
  }
  v->fastWindow = window == -1 ? kUnlimitedWindow : window;
  // A window needs a file limit beside it. Without one the window is opened fully and fastMaxFile
  // keeps its previous value.
  if (maxFile == -1) v->fastWindow = kUnlimitedWindow;
  else v->fastMaxFile = maxFile;
}

DWORD CCDJobFSys::GetImageBlocks() const {
  VOLREC* v = GetFSysVolume();
  // The comparison keeps the unsigned subtraction from wrapping. With sessionStart 1000 and
  // endBlock 5000, n is 4000 and the result is 4000 plus the run-out for 4000 blocks.
  DWORD n = v && v->endBlock > v->sessionStart ? v->endBlock - v->sessionStart : 0;
  return n + RunOutBlocks(n);
}

// Returns 0 on success, otherwise the planner's or formatter's code. The spanning branch leaves
// m_dwSize alone.
int CCDJobFSys::ComputeLayout() {
  if (m_bSpanning) {
    const int code = PlanLayerlapSet();
    m_bSizeLaidOut = code == 0;
    return code;
  }
  int code = IsoFmtLayout();
  // Updated after a failed layout too, so m_dwSize counts only while m_bSizeLaidOut is set.
  m_dwSize = GetImageBlocks();
  m_bSizeLaidOut = code == 0;
  return code;
}

// Lays out the volume and writes it to an image, returning its size in blocks, or 0 on failure.
// The spanning branch uses neither path: it prepares the discs through the set's plan.
int CCDJobFSys::FormatToImage(const char* imagePath, const char* indexPath, int, int, int speedFactor) {
  SetupFastWindow(speedFactor);
  if (m_bSpanning) {
    // Every disc of the set is its own image; the size is the first disc's.
    if (!IsLayerlapPlanned() && PlanLayerlapSet() != 0) return 0;
    // Discs count from 1. The first one that can't be prepared ends the build with 0, and
    // BuildLayerlapSet then resets the plan.
    for (int disc = 1; disc <= m_nDiscCount; ++disc)
      if (!PrepareLayerlapDisc(nullptr, disc)) return 0;
    return int(GetLayerlapSet().sizes.empty() ? 0 : GetLayerlapSet().sizes.front());
  }
  int error = 0;
  SetStatusId(IDS_FS_FORMATTING);
  error = LayoutWithHfs();
  const VIOLATION* head = GetFSysViolations();
  // The first node is only the list's head; the violations start at head->next. A layout error
  // without violations shows no box here.
  if (error && head && head->next) {
    // The layout refused the tree: the entries are named, and the editor walks them when next shown.
    GetMessageService().Show({LayoutRefusedText(head->next), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
    m_nStartAction = FSA_NAME_CONFLICTS;
  }
  if (!error) NoteFilesContinuedAfterTheirData();

  if (!error) {
    SetStatusId(IDS_FS_CREATING_OUTPUT);
    IsoCallbacks* cb = GetIsoHostCallbacks();
    if (!cb->CreateImage(imagePath, indexPath)) {
      error = 1;
    } else {
      if (FSysProgressProc p = GetBuildProgress()) p(-1, LoadResString(IDS_FS_CREATING_ISO_IMAGE).c_str(), -1, 0);
      error = IsoFmtWriteVolumeAsLaidOut(0);  // nothing has changed since the layout above
      CString text;
      if (error && FormatterErrorText(error, text, GetImageErrorFile()))
        GetMessageService().Show({text, GetAppName(), MB_OK | MB_ICONEXCLAMATION});
      // FinishImage stands first in the condition so that it also runs after a failed write. Its
      // own failure is recorded only when no earlier error is there to keep.
      if (!cb->FinishImage() && !error) error = 1;
    }
  }
  GetSourceReader().ReleaseFolder();
  SetStatusId(0);
  if (error) return 0;
  m_dwSize = GetImageBlocks();
  m_bSizeLaidOut = TRUE;
  return int(m_dwSize);
}

// Returns the number of discs, or 0 on failure. The new log has to come first: the boot image
// check writes to it and the reader is given its pointer.
int CCDJobFSys::BuildLayerlapSet(DWORD flags) {
  NewReportLog();
  LogUnreadableBootImage();
  CSourceReader& reader = GetSourceReader();
  reader.SetReportLog(GetFSysReportLog());
  // Bit 0 of the mode decides whether the reader may be interactive.
  reader.SetInteractive(BOOL(m_dwOnTheFlyMode & 1));
  reader.SetPluginFileAccess(nullptr);
  if (!FormatToImage(nullptr, nullptr, 0, 1, SpeedFactor(GetAppSettings().m_speed, flags))) {
    // Nothing half-written stays behind; the set is planned again for the next write.
    ResetLayerlapSet();
    m_nDiscCount = 1;
    return 0;
  }
  return m_nDiscCount;
}

void CCDJobFSys::NoteFilesContinuedAfterTheirData() const {
  // The count comes from the formatter, so FormatToImage calls this only after a layout without
  // error. A count of 0 sends no note.
  const DWORD files = IsoFmtFixedFilesContinued();
  FSysProgressProc progress = GetBuildProgress();
  if (files && progress)
    progress(kBuildProgressNote,
             FormatMessageText(LoadResString(IDS_FS_CONTINUED_AFTER_DATA), {std::to_string(files)}).c_str(), -1, 0);
}

// Drops the previous log before making the next, so there is one at a time.
void CCDJobFSys::NewReportLog() {
  DeleteLog();
  CReportLog*& log = Log();
  CString name;
  CString folder = GetTempPath();
  log = new CReportLog();
  // Without a temporary file the log object still exists, merely unopened, and GetFSysReportLog
  // returns it all the same.
  if (!folder.empty() && RegisterTempFile(folder.c_str(), "OTF", 0, name, 0)) log->Open(name.c_str(), FALSE);
}

namespace {

void OpenInEditor(const CString& path) {
  const CString& editor = GetAppSettings().m_externalEditor;
  // An empty editor setting is treated like a failed start and shows the same message.
  if (editor.empty() || !proc::StartProgram({editor, path}).started)
    GetMessageService().Show({LoadResString(IDS_FS_EDITOR_START_FAILED), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
}

}  // namespace

void CCDJobFSys::CloseReportLog() {
  CReportLog*& log = Log();
  if (!log) return;
  if (!log->HasContent()) {
    log->Close();
    RemoveFileQuietly(log->GetPath().c_str());  // nothing to offer
  } else {
    // Closed before the question, so the editor opens a file that is no longer being written.
    // Unlike an empty log's file, this one is not removed here.
    log->Close();
    int answer = GetMessageService().Show({LoadResString(IDS_FS_VIEW_LOG), GetAppName(), MB_YESNO | MB_ICONQUESTION});
    if (answer == IDYES) OpenInEditor(log->GetPath());
  }
  DeleteLog();
}

// Moves a log with content out of the shared pointer and keeps its path for ShowSourceReadErrors.
// CloseReportLog then finds no log and asks nothing; an empty log is left for it to remove.
BOOL CCDJobFSys::TakeSourceReadErrors() {
  CReportLog* log = Log();
  if (!log || !log->HasContent()) return FALSE;
  log->Close();
  // The path must be copied before DeleteLog destroys the object that holds it.
  m_sourceErrorLog = log->GetPath();
  DeleteLog();  // offered once, by the write's closing box
  return TRUE;
}

void CCDJobFSys::ShowSourceReadErrors() {
  if (!m_sourceErrorLog.empty()) OpenInEditor(m_sourceErrorLog);
}

void CCDJobFSys::LogUnreadableBootImage() {
  CReportLog* log = Log();
  if (!log || !m_pBootInfo || m_pBootInfo->m_nSourceKind != BOOT_SOURCE_FILE) return;
  const CString& path = m_pBootInfo->m_strImagePath;
  // A sector count of 0 is taken to mean that the image can't be used, and its path goes into the
  // log.
  if (BootImageFileSectors(path) == 0)
    log->Write((FormatMessageText(LoadResString(IDS_FS_BOOT_IMAGE_MISSING), {path}) + "\r\n").c_str());
}

// Opens the boot source only as a test and closes it again. TRUE also covers the case with nothing
// to test: no source, no volume or no boot node.
BOOL CCDJobFSys::CheckBootSource() {
  VOLREC* v = GetFSysVolume();
  if (!HasBootSource() || !v || !v->bootNode) return TRUE;
  CSourceReader& reader = GetSourceReader();
  if (!reader.OpenNode(v->bootNode)) {
    LogUnreadableBootImage();
    return FALSE;
  }
  reader.Close();
  // Opened after a retry, the source may have come back with another size.
  if (m_pBootInfo->m_nSourceKind == BOOT_SOURCE_PARTITION) m_pBootInfo->RefreshDrive();
  // The node holds bytes and the boot info 512-byte sectors: 2880 sectors match a node length of
  // 1474560. Any other length has the boot image updated.
  if (FteLength(v->bootNode) != m_pBootInfo->GetImageSectors() * 512) m_pBootInfo->UpdateBootImage();
  return TRUE;
}

// May return null. The log stays owned here, and the pointer is invalid once DeleteLog has run.
CReportLog* GetFSysReportLog() { return Log(); }

CString ViolationLines(const VIOLATION* head, size_t maxLines) {
  CString lines;
  size_t count = 0;
  // The list ends at null or at a node with code 0; the cap of 100000 stops the walk on a list
  // that never ends.
  for (const VIOLATION* v = head; v && v->code && count < 100000; v = v->next, ++count) {
    // Counting goes on past the limit, so the last line can give the rest: 25 violations with
    // maxLines 20 leave 5.
    if (count >= maxLines) continue;
    CString rule, path;
    ViolationText(v, rule);
    const bool joliet = v->node && (v->node->flags & FTE_JOLIET);
    if (const auto* entry = v->node ? static_cast<const CFsEntry*>(v->node->owner) : nullptr)
      joliet ? entry->GetJolietPath(path) : entry->GetIsoPath(path);
    // If the path is empty or only separators, the search finds nothing and erase clears it all,
    // so the line shows a single backslash for the root.
    path.erase(0, path.find_first_not_of('\\'));  // paths from the root, with one leading separator
    lines += rule + ": \\" + path + (v->node ? (joliet ? " (Joliet)" : " (ISO 9660)") : "") + "\n";
  }
  if (count > maxLines)
    lines += FormatMessageText(LoadResString(IDS_FS_MORE_VIOLATIONS), {std::to_string(count - maxLines)}) + "\n";
  return lines;
}

// Picks one of three texts: depth violations alone, others alone, or both, where the depth advice
// is added to the general text.
CString LayoutRefusedText(const VIOLATION* head) {
  bool depth = false, other = false;
  size_t count = 0;
  for (const VIOLATION* v = head; v && v->code && count < 100000; v = v->next, ++count)
    (v->code == ISOV_DEPTH ? depth : other) = true;
  const CString lines = ViolationLines(head, 20);
  // Renaming cannot help a folder that lies too deep: the text says what does.
  if (depth && !other) return FormatMessageText(LoadResString(IDS_FS_LAYOUT_TOO_DEEP), {lines});
  CString text = FormatMessageText(LoadResString(IDS_FS_LAYOUT_REFUSED), {lines});
  if (depth) text += "\n" + LoadResString(IDS_FS_DEPTH_ADVICE);
  return text;
}

void DropFSysReportLog() { DeleteLog(); }
