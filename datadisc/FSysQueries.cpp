// The data-disc job's tree walk, description, queries, slow-source marking and boot source access.
#include <cstring>

#include "AppSettings.h"
#include "BootImageInfo.h"
#include "CCDJobFSys.h"
#include "FSysTextIds.h"
#include "FileOps.h"
#include "FsEntry.h"
#include "ResStrings.h"
#include "TextConvert.h"

namespace {

// The walk's state: one walk at a time.
struct Walk {
  CFsDirEntry* start = nullptr;
  CFsDirEntry* folder = nullptr;
  std::list<CFsFileEntry*>::const_iterator file;
  bool filesStarted = false;
};

Walk& W() {
  static Walk w;
  return w;
}

bool SkipFolder(const CFsDirEntry* d, UINT flags) { return !(flags & FSI_ALL) && d->TestFlags(FSE_EXTERNAL); }

bool SkipFile(const CFsDirEntry* folder, const CFsEntry* f, UINT flags) {
  if (!(flags & FSI_ALL) && f->TestFlags(FSE_EXTERNAL | FSE_SPECIAL)) return true;
  if (!(flags & (FSI_ALL | FSI_PREVSESSION)) && f->TestFlags(FSE_PREVSESSION)) return true;
  if ((flags & FSI_FILTERED) && !PassesFilters(folder, f)) return true;
  return false;
}

void Enter(CFsDirEntry* d, UINT flags, BOOL joliet) {
  if (flags & FSI_SORT) d->SortChildren(joliet);
  W().folder = d;
  W().file = d->GetFiles().begin();
  W().filesStarted = true;
}

}  // namespace

BOOL CCDJobFSys::IterateFiles(CFsDirEntry** folder, CFsEntry** file, UINT flags, BOOL next) {
  Walk& w = W();
  if (!next) {
    w.start = *folder;
    w.folder = nullptr;
    w.filesStarted = false;
    if (w.start) Enter(w.start, flags, m_bJolietView);
    return 1;
  }
  if (!w.folder) return 0;
  // The next file of the current folder.
  while (w.file != w.folder->GetFiles().end()) {
    CFsFileEntry* f = *w.file++;
    if (SkipFile(w.folder, f, flags)) continue;
    *folder = w.folder;
    *file = f;
    return 1;
  }
  // The next folder: first subfolder, else the next sibling, climbing but never above the start.
  CFsDirEntry* d = w.folder;
  CFsDirEntry* candidate = d->GetFirstSubdir();
  while (candidate && SkipFolder(candidate, flags)) candidate = candidate->GetNextSibling();
  while (!candidate) {
    if (d == w.start || !d) {
      w.folder = nullptr;
      return 0;
    }
    candidate = d->GetNextSibling();
    while (candidate && SkipFolder(candidate, flags)) candidate = candidate->GetNextSibling();
    if (!candidate) d = d->GetParent();
  }
  Enter(candidate, flags, m_bJolietView);
  *folder = candidate;
  *file = nullptr;
  return 1;
}

void CCDJobFSys::GetDescription(CString& out) {
  const CAppSettings& s = GetAppSettings();
  out = LoadResString(IDS_FS_ISO9660);
  CString label = GetIsoVolumeLabel(FALSE);
  if (!label.empty()) out += " [" + label + "]";
  if (s.m_generateJoliet && !m_bJolietOffByOwner) {
    out += " / " + LoadResString(IDS_FS_JOLIET);
    if (s.m_generateUdf) out += " / UDF ";
    label = GetIsoVolumeLabel(TRUE);
    if (!label.empty()) out += " [" + label + "]";
  }
  if (m_bImportedSession) out += " " + LoadResString(IDS_FS_IMPORTED_SESSION) + " ";
  if (m_bHfsAttached) {
    out += " + " + LoadResString(IDS_FS_HFS_HYBRID);
    if (!m_strHfsVolumeName.empty()) out += " [" + m_strHfsVolumeName + "]";
  }
  if (m_bHfsShared) out += " " + LoadResString(IDS_FS_SHARED_FILES);
  if (HasBootSource()) {
    CString text = LoadResString(IDS_FS_BOOT_SOURCE);
    size_t at = text.find("%s");
    if (at != CString::npos) text.replace(at, 2, m_pBootInfo->GetSourceText());
    out += " + " + text;
  }
}

CString CCDJobFSys::GetDescription() {
  CString out;
  GetDescription(out);
  return out;
}

BOOL CCDJobFSys::IsEmpty() const {
  if (HasBootSource()) return FALSE;
  return !m_pRoot || (m_pRoot->GetFiles().empty() && !m_pRoot->GetFirstSubdir());
}

BOOL CCDJobFSys::HasBootSource() const { return m_pBootInfo && m_pBootInfo->m_nSourceKind != 0; }

BOOL CCDJobFSys::CanImportSession() const {
  if (HasBootSource() || (m_bImportedSession && !GetAppSettings().m_importAlways) || m_pFSOwner ||
      m_bHfsAttached || IsMultiDisc())
    return FALSE;
  return m_wTypeCode == 1 || m_wTypeCode == 17;
}

BOOL CCDJobFSys::CanSpan(BOOL force) const {
  if (!GetAppSettings().m_layerlap && !force && m_wTypeCode != 22) return FALSE;
  if (HasBootSource() || m_bImportedSession || m_pFSOwner || m_bHfsAttached) return FALSE;
  return m_wTypeCode == 1 || m_wTypeCode == 17 || m_wTypeCode == 22;
}

BOOL CCDJobFSys::CanPreview() const {
  // The emulator preview is not available on this system.
  return FALSE;
}

void CCDJobFSys::MarkSlowSources(BOOL on) {
  CFsDirEntry* folder = m_pRoot;
  CFsEntry* entry = nullptr;
  if (!folder) return;
  IterateFiles(&folder, &entry, 0, FALSE);
  while (IterateFiles(&folder, &entry, 0, TRUE)) {
    auto* file = dynamic_cast<CFsFileEntry*>(entry);
    if (!file) continue;
    FileTreeEntry* iso = file->GetIsoNode();
    FileTreeEntry* jol = file->GetJolietNode();
    BOOL slow = on && file->TestFlags(FSE_DISKSOURCE) && file->GetSourceFolder() &&
                IsSlowSourcePath(file->GetSourceFolder()->m_path);
    if (slow) {
      iso->flags |= FTE_SLOWSOURCE;
      jol->flags |= FTE_SLOWSOURCE;
    } else if (!on) {
      iso->flags &= ~DWORD(FTE_SLOWSOURCE);
      jol->flags &= ~DWORD(FTE_SLOWSOURCE);
    }
    file->UpdateNodes();
  }
}

const char* GetIsoVolumeLabel(BOOL joliet) {
  static CString label;
  label.clear();
  VOLREC* v = GetFSysVolume();
  if (v) label = joliet ? WideToAnsi(v->jVolumeId) : OemToAnsi(v->volumeId);
  return label.c_str();
}

CBootImageInfo* GetBootSettings() {
  CCDJobFSys* job = GetCurrentFSysJob();
  return job ? job->GetBootInfo() : nullptr;
}

BOOL OpenBootSource(int* out) {
  if (out) *out = -1;
  CBootImageInfo* boot = GetBootSettings();
  return boot ? boot->OpenSource(out) : FALSE;
}

DWORD ReadBootSource(char* buffer, DWORD bytes) {
  CBootImageInfo* boot = GetBootSettings();
  return boot ? boot->ReadSource(buffer, bytes) : 0;
}

void CloseBootSource() {
  if (CBootImageInfo* boot = GetBootSettings()) boot->CloseSource();
}
