// The data-disc job's Save and Load through the ISO project script.
#include "BootImageInfo.h"
#include "CCDJobFSys.h"
#include "IsoScript.h"
#include "PlacePriorities.h"

namespace {

// The script's view of a CCDJobFSys: its members copied in, and back after a load.
class CFSysScriptJob : public CIsoScriptJob {
 public:
  explicit CFSysScriptJob(CCDJobFSys& job) : job_(job) {
    m_root = job.m_pRoot;
    m_autorun = job.m_bAutorun;
    m_autorunContent = job.m_bAutorunContent;
    m_autorunFile = job.m_szAutorunTempFile;
    m_autorunEntry = job.m_pAutorunEntry;
    if (CBootImageInfo* info = job.GetBootInfo()) {
      boot_.sourceKind = info->m_nSourceKind;
      boot_.imagePath = info->m_strSource;
      m_boot = &boot_;
    }
  }

  void TakeBack() {
    job_.m_pRoot = m_root;
    job_.m_bAutorun = m_autorun;
    job_.m_bAutorunContent = m_autorunContent;
    CopyPath(job_.m_szAutorunTempFile, m_autorunFile);
    if (CBootImageInfo* info = job_.GetBootInfo()) {
      info->m_nSourceKind = boot_.sourceKind;
      info->m_strSource = boot_.imagePath;
    }
    if (job_.m_nStartAction == FSA_BOOT_SETUP) job_.m_nStartAction = FSA_NONE;
  }

  int ComputeLayout() override { return job_.ComputeLayout(); }
  void RestorePlacementOrder() override { ::RestorePlacementOrder(); }
  void* GetBootOwner() override { return job_.GetBootInfo(); }

 private:
  static void CopyPath(char (&out)[MAX_PATH], const CString& path) {
    if (path.size() >= MAX_PATH) return;  // a temporary name never is that long
    std::copy(path.begin(), path.end(), out);
    out[path.size()] = 0;
  }

  CCDJobFSys& job_;
  IsoBootSettings boot_;
};

}  // namespace

BOOL SaveIsoProjectSection(CCDJobFSys& job, const char* projectFile) {
  CFSysScriptJob script(job);
  return SaveIsoScript(projectFile, script);
}

BOOL LoadIsoProjectSection(CCDJobFSys& job, const char* projectFile) {
  CFSysScriptJob script(job);
  const BOOL ok = LoadIsoScript(projectFile, script);
  script.TakeBack();
  return ok;
}
