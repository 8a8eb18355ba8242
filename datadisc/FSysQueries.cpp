// The data-disc job's tree walk, description, queries, slow-source marking and boot source access.
#include <cstring>

#include "AppSettings.h"
#include "BootImageInfo.h"
#include "CCDJobFSys.h"
#include "EmulatorControl.h"
#include "FSysTextIds.h"
#include "FileOps.h"
#include "FsEntry.h"
#include "FsWalk.h"
#include "ResStrings.h"
#include "TextConvert.h"

// Answers what the data-disc job can do (import a session, span, preview), builds its one-line
// description, and forwards tree walks and boot image reads. HasBootSource feeds the description,
// IsEmpty and two of the Can queries, and a job with m_pFSOwner or m_bHfsAttached set fails all
// three of those. The free functions at the end work through global accessors and fall back to an
// empty label, null, FALSE or 0 when there is no volume or job. The assertion lets IterateFiles
// hand its FSI flags to the FSW walker unconverted.
static_assert(UINT(FSI_ALL) == UINT(FSW_EXTERNAL) && UINT(FSI_FILTERED) == UINT(FSW_FILTERED) &&
              UINT(FSI_PREVSESSION) == UINT(FSW_PREVSESSION) && UINT(FSI_SORT) == UINT(FSW_SORTED));

// The tree walk (one at a time), with the editor's view for sorting.
BOOL CCDJobFSys::IterateFiles(CFsDirEntry** folder, CFsEntry** file, UINT flags, BOOL next) {
  return FsIterateFiles(folder, file, flags, next, m_bJolietView);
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
    // A text without "%s" is used as it stands, without the boot image's description. m_pBootInfo
    // can be used here because HasBootSource has already tested it.
    size_t at = text.find("%s");
    if (at != CString::npos) text.replace(at, 2, m_pBootInfo->GetDescription());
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
  // One return serves two cases: no root gives TRUE, while a root with a subfolder gives FALSE,
  // even if that subfolder holds no files.
  if (!m_pRoot || m_pRoot->GetFirstSubdir()) return !m_pRoot;
  // The files a spanned set generates (info file, restore program, its autorun) are no contents.
  for (const CFsFileEntry* f : m_pRoot->GetFiles())
    if (f != m_pLayerlapInfoEntry && f != m_pLayerlapProgramEntry && f != m_pLayerlapLayoutEntry &&
        f != m_pLayerlapSkinEntry && (f != m_pAutorunEntry || !m_bLayerlapAutorun))
      return FALSE;
  return TRUE;
}

BOOL CCDJobFSys::HasBootSource() const { return m_pBootInfo && m_pBootInfo->m_nSourceKind != 0; }

BOOL CCDJobFSys::CanImportSession() const {
  // A session already imported blocks a second import unless m_importAlways is set.
  if (HasBootSource() || (m_bImportedSession && !GetAppSettings().m_importAlways) || m_pFSOwner ||
      m_bHfsAttached || IsMultiDisc())
    return FALSE;
  return m_wTypeCode == 1 || m_wTypeCode == 17;
}

BOOL CCDJobFSys::CanSpan(BOOL force) const {
  // force stands in for the setting alone; the exclusions below still apply. Type 22, which
  // OfferSpanning assigns, needs neither the setting nor force.
  if (!GetAppSettings().m_layerlap && !force && m_wTypeCode != 22) return FALSE;
  if (HasBootSource() || m_bImportedSession || m_pFSOwner || m_bHfsAttached) return FALSE;
  return m_wTypeCode == 1 || m_wTypeCode == 17 || m_wTypeCode == 22;
}

BOOL CCDJobFSys::CanPreview() const {
  if (IsEmpty() || m_pHfsVolume || m_bHfsAttached || m_bImportedSession || IsMultiDisc() || m_pFSOwner ||
      m_wTypeCode == 22)
    return FALSE;
  return FindEmulator();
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
    // With on set, a file whose source isn't slow keeps a mark it already has; marks are cleared
    // just by a call with on FALSE.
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

// The pointer leads into one static buffer that the next call overwrites, whichever label it asks
// for. Copy the text before calling again, as GetDescription does by assigning it to a CString.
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
  return boot ? boot->Open(out) : FALSE;
}

DWORD ReadBootSource(char* buffer, DWORD bytes) {
  CBootImageInfo* boot = GetBootSettings();
  return boot ? boot->Read(buffer, bytes) : 0;
}

void CloseBootSource() {
  if (CBootImageInfo* boot = GetBootSettings()) boot->Close();
}
