#include "SessionImportDrop.h"

#include <memory>

#include "AppMessages.h"
#include "CCDJobFSys.h"
#include "DragInfo.h"
#include "ImportTextIds.h"
#include "MessageService.h"
#include "RecordRoad.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "SessionImport.h"
#include "SessionImportJob.h"
#include "receng.h"
#include "sessmgr.h"

namespace {

ImportOrCopyPromptFn& PromptHandler() {
  static ImportOrCopyPromptFn handler;
  return handler;
}

MountedDriveLookupFn& DriveLookup() {
  static MountedDriveLookupFn lookup;
  return lookup;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool MountedDrive(const std::string& mountPoint, LONG& host, LONG& target, LONG& lun) {
  if (DriveLookup()) return DriveLookup()(mountPoint, host, target, lun);
  const std::string wanted = WithoutTrailingSlash(mountPoint);
  for (const sessmgr::Drive& d : sessmgr::Drives())
    if (d.letter && !d.mountPoint.empty() && WithoutTrailingSlash(d.mountPoint) == wanted)
      return GetSCSIIdForDriveLetter(d.letter, &host, &target, &lun) != 0;
  return false;
}

// The disc's first session holds an ISO 9660 volume descriptor (read once, no messages).
bool HasIsoVolume(const _DISC_EX* disc) {
  const _DISC_TRACK_EX* first = disc->firstTrack;
  if (!first) return false;
  SessionImportRun run;
  run.read = EngineRead;
  run.retries = 0;
  if (!FindSessionSpan(disc, first->sessionNumber, run.sessionStart, run.sessionEnd)) return false;
  _OPENREADPARAMS open{};
  open.kind = 2;
  DWORD error = 0;
  if (Q9RE_OpenRead(&open, &error) != 0) return false;
  const BOOL iso = CheckSessionPvd(run, FALSE, nullptr);
  Q9RE_CloseRead(&error);
  return iso != FALSE;
}

// What the drive answered of the dropped drive's disc.
struct DroppedDisc {
  bool recorder = false;     // the dropped drive is the first chosen recorder
  _DISC_EX* disc = nullptr;  // null: no disc
  bool iso = false;          // an open disc whose first session holds an ISO 9660 volume
};

// Asks the drive (on any thread): the recorder is selected meanwhile and let go again.
void ReadDroppedDisc(LONG host, LONG target, LONG lun, DroppedDisc& out) {
  if (!SelectCurrentRecorder()) {
    if (GetSelectedRecorder()) DeselectRecorder();
    return;
  }
  const _q9recengdevice* recorder = GetSelectedRecorder();
  out.recorder = recorder && recorder->host == host && recorder->target == target && recorder->lun == lun;
  _DISC_EX* disc = nullptr;
  DWORD error = 0;
  if (out.recorder && Q9RE_GetDiscInfo(1, &disc, &error) == 0 && disc) {
    out.disc = disc;
    out.iso = disc->sessions != disc->completeSessions && HasIsoVolume(disc);
  }
  if (GetSelectedRecorder()) DeselectRecorder();
}

// The answer to "Import or Copy?" once the recorder's disc qualifies.
RecorderDriveDrop AskWithDisc(CCDJobFSys& job, const DroppedDisc& read) {
  const _DISC_EX* disc = read.disc;
  if (!disc || disc->sessions == disc->completeSessions)
    return RecorderDriveDrop::NotHandled;  // no disc, or a closed one: nothing to continue
  if (job.m_bImportedSession && job.m_dwSessionStart != DWORD(disc->nextWritable)) {
    GetMessageService().Show({LoadResString(IDS_IMP_TWO_DISCS), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
    return RecorderDriveDrop::Refused;
  }
  if (!read.iso) return RecorderDriveDrop::NotHandled;
  const int answer = AskImportOrCopy();  // the recorder is not held while the question is open
  if (answer == kImportOrCopyCopy) return RecorderDriveDrop::NotHandled;
  if (answer != kImportOrCopyImport) return RecorderDriveDrop::Refused;
  ImportSessionCommand(job);
  return RecorderDriveDrop::Imported;
}

}  // namespace

void SetImportOrCopyPromptHandler(ImportOrCopyPromptFn handler) { PromptHandler() = std::move(handler); }

int AskImportOrCopy() {
  if (!PromptHandler()) return kImportOrCopyCopy;
  const int answer = PromptHandler()();
  return answer == kImportOrCopyImport || answer == kImportOrCopyCopy ? answer : int(IDCANCEL);
}

void SetMountedDriveLookup(MountedDriveLookupFn lookup) { DriveLookup() = std::move(lookup); }

RecorderDriveDrop DropRecorderDrive(CCDJobFSys& job, const CDragInfo* drag) {
  if (!drag || drag->Kind() != DRAG_KIND_FILES || drag->Remaining() == 0 || !(drag->Classes() & DRAG_CLASS_DRIVE))
    return RecorderDriveDrop::NotHandled;
  if ((job.m_wTypeCode != 1 && job.m_wTypeCode != 17) || !job.CanImportSession()) return RecorderDriveDrop::NotHandled;
  WIN32_FIND_DATA r;
  LONG host = -1, target = -1, lun = -1;
  if (!drag->GetFile(r, 0) || !MountedDrive(r.cFileName, host, target, lun)) return RecorderDriveDrop::NotHandled;
  // The drive is asked aside (the window served meanwhile); a second drop before it answered adds nothing.
  static bool asking = false;
  if (asking) return RecorderDriveDrop::Refused;
  asking = true;
  auto read = std::make_shared<DroppedDisc>();
  RunDriveQuestion([read, host, target, lun] { ReadDroppedDisc(host, target, lun, *read); });
  asking = false;
  if (!read->recorder) return RecorderDriveDrop::NotHandled;
  return AskWithDisc(job, *read);
}
