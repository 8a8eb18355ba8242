#include "SessionImportJob.h"

#include <unistd.h>


#include "AppMessages.h"
#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "DiscInRecorder.h"
#include "EngineErrorText.h"
#include "FSysEditor.h"
#include "FsEntry.h"
#include "ImportTextIds.h"
#include "IsoScript.h"
#include "MessageService.h"
#include "ProgressWorker.h"
#include "RecordRoad.h"
#include "RecorderList.h"
#include "RecorderListWait.h"
#include "ResStrings.h"
#include "RockRidgeEntries.h"
#include "SessionImport.h"
#include "TempFiles.h"
#include "WriteJob.h"
#include "lumvol.h"
#include "receng.h"

namespace {

int ShowImportMessage(const CString& text, UINT type) { return GetMessageService().Show({text, GetAppName(), type}); }

// What the import needs of the disc information, copied before the engine's record changes.
struct ImportTarget {
  DWORD start = 0, end = 0;
  LONG nextWritable = -1;
  LONG leadOut = -1;
};

// The worker: waits for the progress window, opens the read, checks the descriptor and reads the tree;
// closes the window at the end. Without an installed window it runs on its own.
BOOL ReadUnderProgress(SessionImportRun& run, CFsDirEntry* root) {
  const auto work = [&](const ProgressStep& step, std::atomic<int>& cancel) {
    run.cancel = &cancel;
    run.progress = [&step](const CString& text, int percent) { step(percent, text); };
    BOOL result = FALSE;
    _OPENREADPARAMS open{};
    open.kind = 2;
    DWORD error = 0;
    if (Q9RE_OpenRead(&open, &error) != 0) {
      ShowImportMessage(EngineErrorText(error), MB_OK | MB_ICONEXCLAMATION);
    } else {
      if (CheckSessionPvd(run, TRUE, nullptr)) result = ImportSessionTree(run, root);
      Q9RE_CloseRead(&error);
    }
    run.progress = {};
    run.cancel = nullptr;
    return result;
  };
  BOOL result = FALSE;
  if (!RunUnderProgressWindow(LoadResString(IDS_IMP_TITLE), 1, work, result)) {
    ShowImportMessage(LoadResString(IDS_IMP_NO_THREAD), MB_OK | MB_ICONWARNING);
    return FALSE;
  }
  return result;
}

// Reads the session into the tree and, on success, fixes where the new session goes. The recorder is
// selected by the caller and stays selected.
BOOL ReadIntoTree(CCDJobFSys& job, CFsDirEntry* root, const ImportTarget& target, const char* systemAreaFile,
                   int* saved, int* joliet, bool adjustJoliet) {
  SessionImportRun run;
  run.read = EngineRead;
  run.sessionStart = target.start;
  run.sessionEnd = target.end;
  run.retries = GetAppSettings().m_retries > 0 ? GetAppSettings().m_retries : 10;
  run.systemAreaFile = systemAreaFile;
  run.wantJoliet = joliet && *joliet;
  run.volume = GetFSysVolume();
  if (job.m_pFrame) job.m_pFrame->TreeGoing();
  const BOOL result = ReadUnderProgress(run, root);
  if (saved) *saved = run.saved;
  if (result) {
    job.m_bImportedSession = TRUE;
    job.m_bImportedRockRidge = run.foundRockRidge;
    IsoFmtSetRockRidge(run.foundRockRidge ? RockRidgeForNode : nullptr);
    CAppSettings& s = GetAppSettings();
    if (joliet) *joliet = run.foundJoliet;
    if (adjustJoliet) {
      if (bool(s.m_generateJoliet) != bool(run.foundJoliet)) IsoFmtEnableJoliet(BYTE(run.foundJoliet ? 1 : 0));
      s.m_generateJoliet = run.foundJoliet;
      if (!s.m_generateJoliet) {
        s.m_generateUdf = FALSE;
        s.m_viewJoliet = FALSE;
      }
    }
    job.m_dwSessionStart = DWORD(target.nextWritable);
    if (target.leadOut != -1) job.m_dwDiscCapacity = DWORD(target.leadOut);
    IsoFmtSetSessionStart(job.m_dwSessionStart);
    if (!run.renamed.empty()) {
      CString names;
      for (const CString& n : run.renamed) names += n + "\n";
      ShowImportMessage(FormatMessageText(LoadResString(IDS_IMP_RENAMED), {names}), MB_OK | MB_ICONINFORMATION);
    }
  }
  if (job.m_pFrame) job.m_pFrame->RebuildView();
  job.ContentsChanged();
  return result;
}

// The disc's information with the chosen session, checked for an import onto it.
bool TargetOf(CCDJobFSys& job, const _DISC_EX* disc, int session, ImportTarget& target) {
  if (!disc) return false;
  if (disc->nextWritable == -1) {
    ShowImportMessage(LoadResString(IDS_IMP_DISC_CLOSED), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (job.m_bImportedSession && job.m_dwSessionStart != DWORD(disc->nextWritable)) {
    ShowImportMessage(LoadResString(IDS_IMP_TWO_DISCS), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  if (session <= 0 || !FindSessionSpan(disc, session, target.start, target.end)) {
    ShowImportMessage(LoadResString(IDS_IMP_NO_DATA_SESSION), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  target.nextWritable = disc->nextWritable;
  target.leadOut = disc->leadOut;
  return true;
}

}  // namespace

bool EngineRead(DWORD first, DWORD count, BYTE* out, DWORD* error) {
  return Q9RE_ReadBlocks(out, first, count, count * 2048, error) == 0;
}

BOOL FindSessionSpan(const _DISC_EX* disc, int session, DWORD& start, DWORD& end) {
  bool found = false;
  int count = 0;
  for (const _DISC_TRACK_EX* t = disc ? disc->firstTrack : nullptr; t && count < 100; t = t->next, ++count) {
    if (t->sessionNumber != session || t->start < 0 || t->end <= t->start) continue;
    if (!found) start = DWORD(t->start);
    end = DWORD(t->end);
    found = true;
  }
  return found ? TRUE : FALSE;
}

int LastDataSession(const _DISC_EX* disc) {
  int session = 0, count = 0;
  for (const _DISC_TRACK_EX* t = disc ? disc->firstTrack : nullptr; t && count < 100; t = t->next, ++count)
    if (t->flags & 0x04) session = t->sessionNumber;
  return session;
}

// Picks the disc and the session to import with the recorder selected: the last data session of an open
// disc directly with tryDirect, else the one chosen in the "CD in Recorder" step. FALSE when there is none.
static bool ChooseTarget(CCDJobFSys& job, BOOL tryDirect, ImportTarget& target) {
  _DISC_EX* disc = nullptr;
  DWORD error = 0;
  bool direct = tryDirect && Q9RE_GetDiscInfo(1, &disc, &error) == 0 && disc && disc->nextWritable != -1 &&
                LastDataSession(disc) > 0;
  if (!direct) {
    disc = nullptr;
    DiscInRecorderArgs args;  // information only: any disc is shown, the import checks it
    args.titleId = IDS_IMP_INSERT_DISC;
    if (!DoDiscInRecorderDlg(args, &disc) || !disc) return false;
    SelectCurrentRecorder();  // the step may have let the recorder go
  }
  return TargetOf(job, disc, LastDataSession(disc), target);
}

// Reads the session into a scratch folder that goes again: TRUE when the whole session reads. Nothing of
// the project (tree, volume texts, settings, session start) changes either way.
static bool SessionReads(CCDJobFSys& job, const ImportTarget& target) {
  CFsDirEntry* root = job.GetRoot();
  if (!root) return false;
  const BOOL placementChanged = job.m_bPlacementChanged;
  if (job.m_pFrame) job.m_pFrame->TreeGoing();
  auto* scratch = new CFsDirEntry(root, nullptr, nullptr);
  SessionImportRun run;
  run.read = EngineRead;
  run.sessionStart = target.start;
  run.sessionEnd = target.end;
  run.retries = GetAppSettings().m_retries > 0 ? GetAppSettings().m_retries : 10;
  run.wantJoliet = TRUE;
  const BOOL read = ReadUnderProgress(run, scratch);
  delete scratch;
  job.m_bPlacementChanged = placementChanged;
  if (job.m_pFrame) job.m_pFrame->RebuildView();
  return read != FALSE;
}

// Selects the chosen recorder, after a recorder list still coming (a project opened at start) came.
static bool SelectImportRecorder() {
  AwaitRecorderList();
  return SelectCurrentRecorder() != 0;
}

BOOL ImportSession(CCDJobFSys& job, CFsDirEntry* root, const char* systemAreaFile, int* saved, int* joliet,
                   BOOL tryDirect) {
  if (!root) root = job.GetRoot();
  if (saved) *saved = 0;
  if (!root) return FALSE;
  if (!SelectImportRecorder()) {
    ShowImportMessage(LoadResString(IDS_IMP_NO_RECORDER), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  ImportTarget target;
  BOOL result = FALSE;
  if (ChooseTarget(job, tryDirect, target))
    result = ReadIntoTree(job, root, target, systemAreaFile, saved, joliet, true);
  DeselectRecorder();
  return result;
}

int SessionOfTrack(const _DISC_EX* disc, DWORD trackStart) {
  int count = 0;
  for (const _DISC_TRACK_EX* t = disc ? disc->firstTrack : nullptr; t && count < 100; t = t->next, ++count)
    if (t->start >= 0 && DWORD(t->start) == trackStart) return t->sessionNumber;
  return 0;
}

BOOL ImportSessionFromTrack(CCDJobFSys& job, DWORD trackStart) {
  if (!job.GetRoot()) return FALSE;
  if (!SelectImportRecorder()) {
    ShowImportMessage(LoadResString(IDS_IMP_NO_RECORDER), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  _DISC_EX* disc = nullptr;
  DWORD error = 0;
  BOOL result = FALSE;
  ImportTarget target;
  if (Q9RE_GetDiscInfo(1, &disc, &error) != 0 || !disc) {
    ShowImportMessage(EngineErrorText(error), MB_OK | MB_ICONEXCLAMATION);
  } else if (TargetOf(job, disc, SessionOfTrack(disc, trackStart), target)) {
    CString area;
    const CString folder = PrivateTempFolder(GetAppSettings().m_tempFolder);
    const bool haveFile = RegisterTempFile(folder.c_str(), "Q9", 0, area, 0) != 0;
    int saved = 0, joliet = 1;
    result = ReadIntoTree(job, job.GetRoot(), target, haveFile ? area.c_str() : nullptr, &saved, &joliet, false);
    if (haveFile && (!result || !saved)) ::unlink(area.c_str());
    else if (haveFile) job.m_szImportImageFile = area;
  }
  DeselectRecorder();
  if (result) job.Changed();
  return result;
}

BOOL ImportSessionCommand(CCDJobFSys& job) {
  if (!job.GetRoot()) return FALSE;
  if (!SelectImportRecorder()) {
    ShowImportMessage(LoadResString(IDS_IMP_NO_RECORDER), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  // The previous-session entries of an earlier import live only in the tree, not in the saved copy: a
  // project that holds them empties its tree only once the new session has been read whole.
  const BOOL hadImport = job.m_bImportedSession;
  ImportTarget target;
  if (!ChooseTarget(job, FALSE, target) || (hadImport && !SessionReads(job, target))) {
    DeselectRecorder();
    return FALSE;
  }
  const CString folder = PrivateTempFolder(GetAppSettings().m_tempFolder);
  CString area, copy;
  const bool haveArea = RegisterTempFile(folder.c_str(), "Q9", 0, area, 0) != 0;
  const bool haveCopy = RegisterTempFile(folder.c_str(), "ISO", 0, copy, 0) != 0;
  bool keepCopy = haveCopy;
  while (keepCopy && !job.Save(copy.c_str())) {
    const int answer = ShowImportMessage(LoadResString(IDS_IMP_SAVE_FAILED), MB_ABORTRETRYIGNORE | MB_ICONWARNING);
    if (answer == IDABORT) {
      if (haveArea) ::unlink(area.c_str());
      ::unlink(copy.c_str());
      DeselectRecorder();
      return FALSE;
    }
    if (answer == IDIGNORE) keepCopy = false;
  }
  const DWORD oldStart = job.m_dwSessionStart, oldCapacity = job.m_dwDiscCapacity;
  job.New();
  int saved = 0, joliet = 1;
  const BOOL result = ReadIntoTree(job, job.GetRoot(), target, haveArea ? area.c_str() : nullptr, &saved, &joliet, true);
  DeselectRecorder();
  if (!result) {
    // The project goes back to what it was: the saved copy is read again below.
    job.m_bImportedSession = FALSE;
    job.m_bImportedRockRidge = FALSE;
    IsoFmtSetRockRidge(nullptr);
    if (!hadImport) {
      job.m_dwSessionStart = oldStart;
      job.m_dwDiscCapacity = oldCapacity;
    }
  }
  if (haveArea && (!result || !saved)) ::unlink(area.c_str());
  else if (haveArea) job.m_szImportImageFile = area;
  if (keepCopy) job.Load(copy.c_str(), 0);
  if (haveCopy) ::unlink(copy.c_str());
  if (job.m_pFrame) job.m_pFrame->RebuildView();
  if (result) job.Changed();
  return result;
}
