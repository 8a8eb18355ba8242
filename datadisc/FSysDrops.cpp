// What a data disc takes when something is dropped on its editor or its track, and the file-system owner.
#include <strings.h>

#include <cstdio>

#include "AddSources.h"
#include "BootImageInfo.h"
#include "AppMessages.h"
#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "DatadiscTextIds.h"
#include "DragInfo.h"
#include "FSysEditing.h"
#include "FSysEditor.h"
#include "FsEntry.h"
#include "SessionImportDrop.h"
#include "SessionImportJob.h"
#include "HostCallbacks.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "ZebPlugin.h"

namespace {

constexpr UINT IDS_RAW_FILE_QUESTION = 750;

void Status(const char* text) {
  // Both the callback table and its status entry may be absent; the text is then dropped.
  ZEB_CALLBACKS* cb = GetZebCallbacks();
  if (cb && cb->SetStatusText) cb->SetStatusText(text);
}

// Whether an owner's type id is one of these (case does not count).
bool TypeIdIsOneOf(const CString& typeId, std::initializer_list<const char*> ids) {
  for (const char* id : ids)
    if (strcasecmp(typeId.c_str(), id) == 0) return true;
  return false;
}

// The root names an owner of that type keeps for its own folders.
std::vector<const char*> ReservedRootNames(const CString& typeId) {
  // The type decides the list. An unlisted type gets an empty one, so CheckReservedNames refuses
  // nothing for it.
  auto is = [&](std::initializer_list<const char*> ids) { return TypeIdIsOneOf(typeId, ids); };
  if (is({"VCD", "PHOTO", "MUSIC", "VCD1", "REELO"})) return {"CDDA", "CDI", "EXT", "MPEGAV", "SEGMENT", "VCD"};
  if (is({"SVCD1", "REELO_SVCD"})) return {"SVCD", "MPEG2", "MPEGAV", "SEGMENT", "EXT"};
  if (is({"DVDVIDEO1", "REELO_DVD"})) return {"VIDEO_TS", "AUDIO_TS"};
  if (is({"CDPLUS"})) return {"AUDIO", "PICTURES", "CDPLUS"};
  return {};
}

FsFindData ToFsFindData(const WIN32_FIND_DATA& r) {
  FsFindData d;
  d.attributes = r.dwFileAttributes;
  d.lastWrite = r.ftLastWriteTime;
  d.size = FindDataSize(r);
  d.longName = r.cFileName;
  d.shortName = r.cAlternateFileName;
  return d;
}

}  // namespace

// Answers whether a drop would be taken, without changing the tree; DragDrop carries it out. Both
// refuse in placement mode.
BOOL CCDJobFSys::DragQuery(void* drag, LPARAM x, LPARAM y, LPARAM, LPARAM target) {
  if (!drag || IsPlacementMode()) return FALSE;
  return CheckDrop(static_cast<const CDragInfo*>(drag), int(x), int(y), WORD(target));
}

BOOL CCDJobFSys::DragDrop(void* drag, LPARAM x, LPARAM y, LPARAM, LPARAM target) {
  if (!drag || IsPlacementMode()) return FALSE;
  return DoDrop(static_cast<CDragInfo*>(drag), int(x), int(y), WORD(target));
}

BOOL CCDJobFSys::CheckReservedNames(const CFsDirEntry* target, const CDragInfo* drag) const {
  // Names are reserved only in the root, and only for a disc with an owner. TRUE means no
  // conflict, which covers all the cases that need no check.
  if (!m_pFSOwner || !target || target != m_pRoot || !drag || drag->Kind() != DRAG_KIND_FILES) return TRUE;
  const std::vector<const char*> reserved = ReservedRootNames(m_pFSOwner->GetTypeId());
  // With a VCD owner, a dropped folder "Mpegav" matches "MPEGAV" and refuses the whole drop; in a
  // subfolder it would pass. The short name is compared as well as the long one.
  for (UINT i = 0; i < drag->Remaining(); ++i) {
    WIN32_FIND_DATA r;
    if (!drag->GetFile(r, int(i))) continue;
    for (const char* name : reserved)
      if (strcasecmp(r.cFileName, name) == 0 || strcasecmp(r.cAlternateFileName, name) == 0) return FALSE;
  }
  return TRUE;
}

BOOL CCDJobFSys::SetFSOwner(CCDJob* owner) {
  // A second owner is refused while another is set. The same owner may be set again, which applies
  // its settings once more.
  if (m_pFSOwner && m_pFSOwner != owner) return FALSE;
  m_pFSOwner = owner;
  // Cleared before the null test, so spanning ends even when no owner is given.
  m_bSpanning = FALSE;
  if (!owner) return TRUE;
  const CString id = owner->GetTypeId();
  auto is = [&](std::initializer_list<const char*> ids) { return TypeIdIsOneOf(id, ids); };
  CAppSettings& s = GetAppSettings();
  // These types get neither Joliet nor UDF. The UDF setting, the owner locks, the formatter
  // switches and the view are changed together so that they agree. The UDF setting belongs to the
  // application, not to this job.
  if (is({"VCD", "PHOTO", "MUSIC", "VCD1", "SVCD1", "REELO", "REELO_SVCD"})) {
    s.m_generateUdf = FALSE;
    m_bOwnerLockJoliet = m_bOwnerLockUdf = TRUE;
    m_bJolietOffByOwner = TRUE;
    IsoFmtEnableJoliet(0);
    IsoFmtEnableUdf(FALSE);
    m_bJolietView = FALSE;
  } else if (is({"DVDVIDEO1", "REELO_DVD"})) {
    s.m_generateUdf = TRUE;
    m_bOwnerLockJoliet = m_bOwnerLockUdf = TRUE;
    m_bJolietView = TRUE;
    m_bJolietOffByOwner = FALSE;
    IsoFmtEnableJoliet(1);
    IsoFmtEnableUdf(TRUE);
  }
  return TRUE;
}

// The folder a drop goes to by its target code.
static CFsDirEntry* DropFolder(CCDJobFSys& job, int x, int y, WORD target, bool drop) {
  // Target 1002 is the current folder, 0 the folder under the point, and other codes the root.
  // Code 1003 means the current folder only for the drop itself; a query gets the root, so DoDrop
  // has to test the folder it receives again. The result is null without an editor frame, or where
  // no folder is found.
  if (target == 1002 || (drop && target == 1003)) return job.m_pFrame ? job.m_pFrame->CurrentFolder() : nullptr;
  if (target != 0) return job.GetRoot();
  return job.m_pFrame ? job.m_pFrame->FolderAtPoint(x, y) : nullptr;
}

// A dropped data track of the recorder's disc that carries an ISO 9660 file system: its session can be
// imported. The track's start block, else none.
static bool ImportableTrack(const CCDJobFSys& job, const CDragInfo* drag, DWORD* start) {
  if (!drag || drag->Kind() != DRAG_KIND_ENGINE_TRACKS || drag->Remaining() == 0) return false;
  if ((job.m_wTypeCode != 1 && job.m_wTypeCode != 17) || !job.CanImportSession()) return false;
  DRAG_ENGINE_TRACK track{};
  // Only the first dragged track is looked at, and bit 0 of its flag must be set.
  if (!drag->GetEngineTrack(track, 0) || !(track.bIsoFileSystem & 1)) return false;
  // CheckDrop passes null here because it needs only the yes or no.
  if (start) *start = track.track.dwStart;
  return true;
}

BOOL CCDJobFSys::CheckDrop(const CDragInfo* drag, int x, int y, WORD target) {
  // The boot target is asked first. When it does not take the drag, the ordinary rules below still
  // apply.
  if (IsBootDropTarget() && CheckBootDrop(drag)) return TRUE;
  // HFS volumes (attached, unless files of the attached one are shared) and HFS entries (shared files).
  if (drag && drag->Kind() == DRAG_KIND_HFS_VOLUMES) return !m_pFSOwner && !m_bImportedSession && !m_bHfsShared;
  // HFS entries need an unowned disc without an imported session, and an unlocked folder to go to.
  if (drag && drag->Kind() == DRAG_KIND_HFS_ENTRIES) {
    CFsDirEntry* folder = DropFolder(*this, x, y, target, false);
    return !m_pFSOwner && !m_bImportedSession && folder && !IsLockedEntry(folder);
  }
  if (ImportableTrack(*this, drag, nullptr)) return TRUE;
  if (!drag || drag->Kind() != DRAG_KIND_FILES || drag->Remaining() == 0) return FALSE;
  CFsDirEntry* folder = DropFolder(*this, x, y, target, false);
  return folder && !IsLockedEntry(folder) && CheckReservedNames(folder, drag);
}

// Tries the special kinds in turn, boot image, HFS, importable track and recorder drive, before
// adding plain files. A path that changes the tree itself calls Changed and rebuilds the view
// where needed.
BOOL CCDJobFSys::DoDrop(CDragInfo* drag, int x, int y, WORD target) {
  if (IsBootDropTarget() && DoBootDrop(m_pBootInfo, drag)) {
    Changed();
    return TRUE;
  }
  if (drag && drag->Kind() == DRAG_KIND_HFS_VOLUMES && CheckDrop(drag, x, y, target)) {
    if (!DropHfsVolume(drag)) return FALSE;
    Changed();
    return TRUE;
  }
  if (drag && drag->Kind() == DRAG_KIND_HFS_ENTRIES && CheckDrop(drag, x, y, target)) {
    // The folder is looked up again with drop set, since the query may have resolved the target
    // code to another one.
    CFsDirEntry* folder = DropFolder(*this, x, y, target, true);
    if (!folder || !DropHfsEntries(drag, folder)) return FALSE;
    Changed();
    if (m_pFrame) m_pFrame->RebuildView();
    return TRUE;
  }
  if (DWORD start = 0; ImportableTrack(*this, drag, &start)) {
    const BOOL imported = ImportSessionFromTrack(*this, start);
    if (imported && m_pFrame) m_pFrame->RebuildView();
    return imported;
  }
  if (!drag || drag->Kind() != DRAG_KIND_FILES || drag->Remaining() == 0) return FALSE;
  // The drive handler can finish or refuse the drop; only NotHandled goes on to the files.
  switch (DropRecorderDrive(*this, drag)) {
    case RecorderDriveDrop::Imported: return TRUE;
    case RecorderDriveDrop::Refused: return FALSE;
    case RecorderDriveDrop::NotHandled: break;
  }
  // Asked only on an empty disc and when image is the drag's sole class, because the comparison is
  // exact. Any answer but Yes ends the drop before the tree is touched.
  if (IsEmpty() && drag->Classes() == DRAG_CLASS_IMAGE &&
      GetMessageService().Show({LoadResString(IDS_RAW_FILE_QUESTION), GetAppName(), MB_YESNO | MB_ICONQUESTION}) != IDYES)
    return FALSE;
  CFsDirEntry* folder = DropFolder(*this, x, y, target, true);
  if (!folder || IsLockedEntry(folder) || !CheckReservedNames(folder, drag)) return FALSE;
  if (m_pFrame) m_pFrame->TreeGoing();  // no row or item points into the tree while it grows
  // An FSA_RESET call without a source opens the batch, as it does before the adding loops in
  // FSysEditing.cpp.
  folder->AddFromSource(nullptr, nullptr, FSA_RESET, nullptr, nullptr, nullptr, FALSE, nullptr);
  const CString origin = drag->Origin() ? drag->Origin() : "";
  for (UINT i = 0; i < drag->Remaining(); ++i) {
    WIN32_FIND_DATA r;
    // An item whose data can't be read is skipped and the rest go on.
    if (!drag->GetFile(r, int(i))) continue;
    const FsFindData find = ToFsFindData(r);
    WORD status = 0;
    if (find.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A long name is cut by snprintf to fit the buffer, which affects only the status text.
      char text[MAX_PATH + 64];
      std::snprintf(text, sizeof text, LoadResString(kIdsAdding).c_str(), r.cFileName);
      Status(text);
      folder->AddFolderFromSource(&find, origin.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr,
                                  nullptr);
      Status("");
    } else {
      folder->AddFileFromSource(&find, origin.c_str(), FSA_DISK | FSA_ISO | FSA_JOLIET, &status, nullptr, nullptr,
                                nullptr);
    }
    // A cancel stops the remaining items. Those already added stay, so the filters, the change
    // mark and the rebuild below still run.
    if (status & FSAS_CANCELLED) break;
  }
  folder->ApplyFilters(TRUE);
  Changed();
  OfferSpanning();
  if (m_pFrame) {
    // The view let go of its rows in TreeGoing and has to be rebuilt before it is told about the
    // folder.
    m_pFrame->RebuildView();
    m_pFrame->FolderAdded(folder);
  }
  return TRUE;
}
