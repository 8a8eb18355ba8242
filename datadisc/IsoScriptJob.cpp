// The data-disc job's Save and Load through the ISO project script.
#include "BootImageInfo.h"
#include "CCDJobFSys.h"
#include "IsoScript.h"
#include "PlacePriorities.h"
#include "SessionImportJob.h"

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
      ToScript(*info, boot_);
      m_boot = &boot_;
    }
  }

  void TakeBack() {
    job_.m_pRoot = m_root;
    job_.m_bAutorun = m_autorun;
    job_.m_bAutorunContent = m_autorunContent;
    job_.m_szAutorunTempFile = m_autorunFile;
    if (CBootImageInfo* info = job_.GetBootInfo()) {
      FromScript(boot_, *info);
      // The image file is taken as the path leads now, as every source of the project read.
      if (info->m_nSourceKind == BOOT_SOURCE_FILE) info->NoteImageFile();
      // Another file than the one the project was saved with: the saved one stays noted, so it is refused.
      if (info->m_nSourceKind == BOOT_SOURCE_FILE && boot_.imageReplaced)
        info->KeepNotedImage(boot_.imageNoted.device, boot_.imageNoted.inode, boot_.imageNoted.notedAt);
      else if (info->m_nSourceKind == BOOT_SOURCE_FILE && boot_.imageNoted.notedAt != 0)
        info->KeepEarlierImageNote(boot_.imageNoted.notedAt);  // saved anew since that stays so
      // A partition's size and type come from the drive as it is now.
      if (info->m_nSourceKind == BOOT_SOURCE_PARTITION) {
        info->RefreshDrive();
        info->UpdateBootImage();
      }
    }
    if (job_.m_nStartAction == FSA_BOOT_SETUP) job_.m_nStartAction = FSA_NONE;
  }

  // The block's lines are in the temporary file now: the job puts its entry in the root.
  void AddAutorunEntry() override {
    job_.m_szAutorunTempFile = m_autorunFile;
    job_.AddAutorunEntry(nullptr);
    m_autorunEntry = job_.m_pAutorunEntry;
  }
  int ComputeLayout() override { return job_.ComputeLayout(); }
  void RestorePlacementOrder() override { ::RestorePlacementOrder(); }
  void* GetBootOwner() override { return job_.GetBootInfo(); }
  BOOL AttachHfsVolume(int host, int target, int lun, int index) override {
    const BOOL attached = job_.AttachHfsVolume(host, target, lun, index);
    m_root = job_.m_pRoot;
    return attached;
  }
  BOOL AttachHfsVolumeFile(const CString& path, int index) override {
    const BOOL attached = job_.AttachHfsVolumeFile(path.c_str(), index);
    m_root = job_.m_pRoot;
    return attached;
  }
  CString HfsVolumeRefusal() const override { return job_.HfsVolumeRefusal(); }
  bool GetHfsVolumeFile(struct stat& st, int64_t& notedAt) const override {
    if (!job_.m_bHfsAttached || !job_.HfsVolumeFileStatus(st)) return false;
    notedAt = job_.HfsVolumeNotedAt();
    return true;
  }
  void DropHfsVolumeFile() override {
    job_.RemoveHfsVolume();
    m_root = job_.m_pRoot;
  }
  void KeepEarlierHfsNote(int64_t notedAt) override { job_.KeepEarlierHfsNote(notedAt); }
  short GetHfsVolumeRef() const override { return job_.m_bHfsAttached ? job_.GetHfsVolumeRef() : 0; }
  BOOL GetHfsVolumeLine(CString& out) const override { return job_.WriteHfsVolumeLine(out); }
  void SetHfsFilesShared() override {
    if (!job_.m_bHfsShared) job_.SetHfsFilesShared(TRUE);
  }
  // IMPORT: the last data session of the disc in the recorder joins the tree being read; a failed import
  // leaves the tree as the lines before it made it.
  BOOL ImportSession() override {
    int joliet = 1;
    return ::ImportSession(job_, m_root, nullptr, nullptr, &joliet, TRUE);
  }

 private:
  // Every El Torito setting goes both ways, so that a load and a save keep the boot entry as it was.
  static void ToScript(const CBootImageInfo& info, IsoBootSettings& b) {
    b.sourceKind = info.m_nSourceKind;
    b.imagePath = info.m_strImagePath;
    b.drive = info.m_strDrive;
    b.mbr = info.m_bMbr;
    b.driveSectors = info.m_driveSectors;
    b.platform = info.m_platform;
    b.systemType = info.m_systemType;
    b.emulation = info.m_emulation;
    b.sectorCount = info.m_dwSectorCount;
    b.loadSegment = info.m_dwLoadSegment;
    const NotedSourceFile& noted = info.NotedImage();
    b.imageNoted = {noted.added.device, noted.added.inode, noted.notedAt};
  }
  static void FromScript(const IsoBootSettings& b, CBootImageInfo& info) {
    info.m_nSourceKind = b.sourceKind;
    info.m_strImagePath = b.imagePath;
    info.m_strDrive = b.drive;
    info.m_bMbr = b.mbr;
    info.m_driveSectors = b.driveSectors;
    info.m_platform = b.platform;
    info.m_systemType = b.systemType;
    info.m_emulation = b.emulation;
    info.m_dwSectorCount = b.sectorCount;
    info.m_dwLoadSegment = b.loadSegment;
  }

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
  // The loaded tree is counted and laid out as any change is: the track has the length its write will have.
  if (ok) job.ContentsChanged();
  return ok;
}
