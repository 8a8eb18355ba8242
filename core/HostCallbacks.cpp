/*
 * Gives plug-ins one table of host functions and carries out their calls. Some work on the open
 * document directly; others pass to the matching HostServices function and, when that is not set,
 * do nothing or return a fixed value. Adding and removing tree entries is moved to the GUI thread,
 * while the other calls start on the caller's thread. The table is one static object, so a pointer
 * handed out earlier also shows a later change of its IsoCallbacks.
 */
#include "HostCallbacks.h"

#include <strings.h>

#include <algorithm>

#include "CDJob.h"
#include "GuiBridge.h"
#include "ProjectTypes.h"
#include "TessaroDoc.h"

namespace {

// The host information record handed out (every feature present).
ZEB_HOSTINFO g_hostInfo = *GetHostInfo();

ZEB_CALLBACKS MakeTable() {
  ZEB_CALLBACKS t{};
  t.dwSize = sizeof(ZEB_CALLBACKS);
  t.AddTreeEntry = HostAddTreeEntry;
  t.RemoveTreeEntry = HostRemoveTreeEntry;
  t.SetStatusText = HostSetStatusText;
  t.Reserved = HostReserved;
  t.GetRecorderInfo = HostGetRecorderInfo;
  t.GetDiscInfo = HostGetDiscInfo;
  t.SetModified = HostSetModified;
  t.GetTrackList = HostGetTrackList;
  t.IsoCallbacks = nullptr;
  t.SetInfoText = HostSetInfoText;
  t.GetHostInfo = HostGetInfo;
  t.InsertTrack = HostInsertTrack;
  t.RefreshTrackList = HostRefreshTrackList;
  t.ImageSectorIO = HostImageSectorIO;
  t.GetTrackItemState = HostGetTrackItemState;
  t.ChangeProjectType = HostChangeProjectType;
  return t;
}

ZEB_CALLBACKS& Table() {
  static ZEB_CALLBACKS table = MakeTable();
  return table;
}

}  // namespace

HostServices& GetHostServices() {
  static HostServices services;
  return services;
}

void SetHostIsoCallbacks(IsoCallbacks* table) { Table().IsoCallbacks = table; }

ZEB_CALLBACKS* GetZebCallbacks() { return &Table(); }

// The tree and its editor belong to the GUI thread; a plug-in's build on the write worker changes them there.
void* HostAddTreeEntry(FileTreeEntry* record) {
  const HostServices& s = GetHostServices();
  if (!record || !GetDataDiscJob() || !s.addTreeEntry) return nullptr;
  void* node = nullptr;
  // node may be captured by reference because RunOnGuiThread returns only after the function has
  // run.
  RunOnGuiThread([&] { node = s.addTreeEntry(record); });
  return node;
}

BOOL HostRemoveTreeEntry(FileTreeEntry* record) {
  const HostServices& s = GetHostServices();
  if (!record || !GetDataDiscJob() || !s.removeTreeEntry) return 0;
  BOOL removed = 0;
  RunOnGuiThread([&] { removed = s.removeTreeEntry(record); });
  return removed;
}

int HostSetStatusText(const char* text) {
  const HostServices& s = GetHostServices();
  return s.setStatusText ? int(s.setStatusText(1, text)) : 0;
}

void HostReserved() {}

DWORD HostGetRecorderInfo(void** out) {
  const HostServices& s = GetHostServices();
  return s.getRecorderInfo && out ? s.getRecorderInfo(out) : ZEB_NO_RECORDER;
}

DWORD HostGetDiscInfo(void** out) {
  const HostServices& s = GetHostServices();
  return s.getDiscInfo && out ? s.getDiscInfo(out) : ZEB_NO_RECORDER;
}

BOOL HostSetModified(BOOL modified) {
  // A plug-in can only set the flag: passing 0 changes nothing and does not mark the document as
  // unmodified.
  if (!modified) return 0;
  if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->SetModifiedFlag(TRUE);
  return modified;
}

int HostGetTrackList(ZEB_TRACKINFO** out, DWORD flags) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  ZEB_TRACKINFO* table = nullptr;
  // Without a document the count is 0 and *out becomes null, so the caller is not left with a
  // stale pointer.
  int count = doc ? doc->GetTracks(&table, FALSE, flags) : 0;
  if (out) *out = table;
  return count;
}

void HostSetInfoText(const char* text) {
  const HostServices& s = GetHostServices();
  if (s.setInfoText) s.setInfoText(text ? text : "");
}

ZEB_HOSTINFO* HostGetInfo() { return &g_hostInfo; }

BOOL HostInsertTrack(int* position, const char* typeId, CDragInfo* drop, ZEB_INSTANCE* outInstance) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!position || !doc) return 0;
  ZEB_PLUGINFO* type = FindProjectType(typeId);
  if (!type) return 0;

  // This record serves only the CanInsertTrack question below, asked before a job is created;
  // CreateJob is not given it.
  ZEB_TRACKINFO record;
  InitTrackRecord(&record);
  record.wTrackMode = WORD(type->dwDefaultTrackMode & 0xFFFF);
  if (type->dwFlags & PIF_TRACK_SESSION) record.dwFlags |= TF_SESSION;

  ZEB_TRACKINFO* table = GetTrackTable();
  const int count = table ? GetTrackTableCount() : 0;
  const bool leadIn = table && count > 0 && (table[0].dwFlags & TF_LEADIN);
  // The position counts from 1, but a lead-in row takes table index 0: position 1 is index 1 with
  // a lead-in and index 0 without. The clamp turns a position past the end into an append: 9 with
  // three rows and no lead-in gives index 3, handed back as position 4.
  int index = leadIn ? *position : *position - 1;
  index = std::clamp(index, 0, count);
  if (!doc->CanInsertTrack(&record, index)) return 0;

  // Stays -1 when the index is past the last row, or when its row has no job in the document's
  // list.
  int jobPosition = -1;
  if (table && index < count && table[index].pJob) {
    std::vector<CCDJob*>& jobs = doc->Jobs();
    auto it = std::find(jobs.begin(), jobs.end(), table[index].pJob);
    if (it != jobs.end()) jobPosition = int(it - jobs.begin());
  }

  IDocumentHost& host = CTessaroDoc::Host();
  CCDJob* job = CreateJob(type, host.MainWindow(), host.JobPane(), jobPosition, index, FALSE,
                          drop ? JOBMODE_INSERT_DROP : JOBMODE_INSERT);
  if (!job) return 0;
  if (drop) job->DragDrop(drop, 0, 0, 0, 1);
  if (outInstance) *outInstance = job->m_hInstance;
  host.RefillTrackList();
  host.PostProjectCommand(ID_PROJECT_REFRESH);
  *position = leadIn ? index : index + 1;
  return 1;
}

void HostRefreshTrackList() {
  const HostServices& s = GetHostServices();
  if (s.refreshTrackList) s.refreshTrackList();
}

BOOL HostImageSectorIO(int track, DWORD sectorOffset, void* buffer, DWORD bytes, DWORD flags) {
  const HostServices& s = GetHostServices();
  if (!s.imageSectorIO || !buffer) return 0;
  return s.imageSectorIO(track, sectorOffset, buffer, bytes, flags);
}

int HostGetTrackItemState(int disc, int track, int query, DWORD stateMask) {
  const HostServices& s = GetHostServices();
  if (query != 1 || !s.getTrackItemState) return -1;
  // Disc 0 is asked for as disc 1; other numbers pass unchanged.
  return s.getTrackItemState(disc == 0 ? 1 : disc, track, query, stateMask);
}

BOOL HostChangeProjectType(const char* oldTypeId, const char* newTypeId) {
  ZEB_PLUGINFO* type = FindProjectType(newTypeId);
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!type || !oldTypeId || !doc) return 0;
  BOOL result = 0;
  // Existing jobs are switched in place: each one whose type id matches, ignoring case, gets the
  // new type pointer and type code together.
  for (CCDJob* job : doc->Jobs()) {
    if (strcasecmp(job->GetTypeId().c_str(), oldTypeId) == 0) {
      job->m_pTypeInfo = type;
      job->m_wTypeCode = type->wTypeCode;
      result = 1;
    }
  }
  // The document's own type follows only if it had the old id. This does not affect the result,
  // which tells whether a job was switched.
  if (doc->m_pProjectType && strcasecmp(doc->m_pProjectType->szTypeId, oldTypeId) == 0) {
    doc->m_pProjectType = type;
    doc->m_dwTrackStateRefreshed = 0;
  }
  CTessaroDoc::Host().PostProjectCommand(ID_PROJECT_REFRESH);
  const HostServices& s = GetHostServices();
  if (s.showTypeName) s.showTypeName(type->szDisplayName);
  return result;
}
