// The job of a data disc: one ISO 9660 volume with a Joliet tree (optionally UDF bridge, HFS hybrid, boot
// image, imported session, spanned set). It owns the file-system tree, sets up the formatter volume, lays
// it out and has it write an image data file plus an image index file through the host's IsoCallbacks;
// the recording side pulls the track back through FillBuffer (the on-the-fly reader). Exactly one
// data-disc job exists per project: the constructor makes it the current one.
#pragma once

#include <cstdio>

#include "CDJob.h"
#include "ZebRecords.h"
#include "hfsvol.h"
#include "lumvol.h"
#include "wintypes.h"

class CFsDirEntry;
class CFsEntry;
class CFsFileEntry;
class CBootImageInfo;
class CReportLog;
class IFSysEditor;
class CHfsVolume;
class CDragInfo;
class CFsFileEntry;
struct CAutorunModel;

// Progress callback handed to Build: (percent or -1, text or null, percent or -1, 0) → 0 = cancel.
typedef int (*FSysProgressProc)(int percent, const char* text, int percent2, int reserved);

// Build flag bits read here.
enum : DWORD {
  FSB_ASK_DISC_INFO = 0x08,  // read the disc information of the recorder (session start)
  FSB_NO_FAST_WINDOW = 0x80,  // speed factor 0: unlimited fast window
};

// IterateFiles flag bits.
enum : UINT {
  FSI_ALL = 1,        // also plug-in and special entries (and previous-session files)
  FSI_FILTERED = 2,   // only files that pass their folder's filters
  FSI_PREVSESSION = 4,
  FSI_SORT = 8,       // sort each folder's children when it is entered
};

// Start actions posted at the next activation.
enum : int { FSA_NONE = 0, FSA_IMPORT_SESSION = 1, FSA_BOOT_SETUP = 2, FSA_NAME_CONFLICTS = 3 };

inline constexpr DWORD kFSysDefaultBlocks = 300;
inline constexpr DWORD kSizeLimitReserve = 4500;

class CCDJobFSys : public CCDJob {
 public:
  CCDJobFSys();
  ~CCDJobFSys() override;

  const char* GetRuntimeClassName() const override { return "CCDJobFSys"; }
  // "CCDJobFSys " followed by a blank and the job name.
  CString Dump() const;

  // --- CCDJob operations ---
  int Activate(int value) override;
  int Exit() override;
  CWnd* Init(CWnd* mainWindow, CWnd* parent, ZEB_PLUGINFO* type, int creationMode) override;
  int Deactivate() override;
  BOOL Load(const char* projectFile, int savedNumber) override;
  BOOL Save(const char* projectFile) override;
  DWORD New() override;
  BOOL DragQuery(void* drag, LPARAM a, LPARAM b, LPARAM c, LPARAM d) override;
  BOOL DragDrop(void* drag, LPARAM a, LPARAM b, LPARAM c, LPARAM d) override;
  int DragCancel() override { return 0; }
  WORD GetTracks(ZEB_TRACKINFO* records, int firstTrackNumber) override;
  DWORD PrepareBuild(DWORD request) override;
  // progress is an FSysProgressProc. Returns the number of discs, 0 on failure.
  int Build(char** fileNames, int count, const char* workFolder, void* progress, DWORD flags) override;
  BOOL PrepareWrite(ZEB_TRACKINFO* track) override;
  DWORD FillBuffer(DWORD key, void* buffer, DWORD bytes) override;
  BOOL CanFillFile(DWORD key) override;
  DWORD FillFile(DWORD key, int fd, uint64_t offset, DWORD bytes, bool* outputFailed) override;
  void MarkFill(DWORD key) override;
  BOOL RewindFill(DWORD key) override;
  int Discard() override;
  int SetInstance(DWORD) override { return 0; }
  int DeleteInstance(DWORD instance) override;
  int SetCallbacks(ZEB_CALLBACKS* callbacks) override;
  int Notify(int code, int value) override;
  // The file system's properties sheet, through the editor; 0 without one.
  int ShowPropertiesDialog(CWnd*, int) override;
  int GetMenu(int, LPARAM* out, int) override;
  int DoCmdUI(void* cmdUI) override;
  int OnTabulator(int) override;
  int RefreshDisplay() override;
  int BeginPrint(LPARAM) override { return 0; }
  int EndPrint() override { return 0; }
  int Print(LPARAM) override { return 0; }
  int PreparePrinting(LPARAM, LPARAM) override { return 0; }
  LRESULT NotifyFSOwner(int) override { return 0; }
  // Arguments: track, menu, first id, last id, flags, 0.
  int QueryContextMenu(LPARAM track, LPARAM menu, LPARAM firstId, LPARAM lastId, LPARAM flags, LPARAM) override;
  // Arguments: track, id, flags (bit 0: an update request), CCmdUI* or 0.
  int DoContextCommand(LPARAM track, LPARAM id, LPARAM flags, LPARAM cmdUI) override;
  int DiscPropertiesDialog(int) override { return 0; }
  BOOL Create(const CString& name) override;
  CString GetDescription() override;
  void SetAppendSession(BOOL append) override;

  // --- formatter set-up and build ---
  void InitVolumeDescriptors(VOLREC* volume);
  void SetupFastWindow(int speedFactor);
  int ComputeLayout();
  DWORD GetImageBlocks() const;
  // Size in blocks on success, 0 on failure; the third and fourth arguments are not used.
  int FormatToImage(const char* imagePath, const char* indexPath, int, int, int speedFactor);
  // The speed factor of the "Speed" setting (build flags FSB_NO_FAST_WINDOW: 0).
  static int SpeedFactor(int speedSetting, DWORD buildFlags);
  // Prepares the on-the-fly write of tracks that a file-system owner writes. Returns 1.
  BOOL BeginOnTheFlyWrite(DWORD buildFlags) override;
  void NewReportLog();
  // A boot image file that cannot be read leaves the disc unbootable: the build's log says so.
  void LogUnreadableBootImage();
  // A line in the write's CD log when earlier sessions' files keep Rock Ridge entries after their data.
  void NoteFilesContinuedAfterTheirData() const;
  // The boot source opened once before the layout, by the write's own road: one that cannot be opened is
  // asked about or logged ("Error opening the boot partition", an image file by its name) and FALSE ends
  // the build; one that opens is registered again when its size is no longer the one registered.
  BOOL CheckBootSource();
  void CloseReportLog();
  BOOL TakeSourceReadErrors() override;
  void ShowSourceReadErrors() override;

  // --- the editor (FSysEditorJob.cpp) ---
  // The size limit from the medium capacity, a re-layout with "Format on Refresh", the track list.
  void ContentsChanged();
  // The one door of every change the user makes to the tree or the disc's settings: the project is marked
  // changed (Exit asks, Save writes it) and the meter counts the disc again.
  void Changed();
  void RefreshFileList();
  void RebuildView();
  BOOL SetJolietView(BOOL joliet);
  BOOL IsPlacementMode() const;
  // Check: lays the volume out; the text of the result (empty when the layout failed) and its code.
  int CheckLayout(CString& text);
  // Each entry's position in the data order as its placement index; the data order sorted by priority and
  // placement index. Both act only while placement was edited (m_bPlacementChanged).
  void StorePlacementIndexes();
  void RestorePlacementOrder();

  // --- drops (FSysDrops.cpp); target codes: 1002 the editor's current folder, 0 by the screen point,
  // others the root (DoDrop takes 1003 as 1002) ---
  BOOL CheckDrop(const CDragInfo* drag, int x, int y, WORD target);
  BOOL DoDrop(CDragInfo* drag, int x, int y, WORD target);
  // 0 when another job owns the file system already.
  BOOL SetFSOwner(CCDJob* owner) override;
  // 0 when the drop would put a name the owner reserves into the root of its file system.
  BOOL CheckReservedNames(const CFsDirEntry* target, const CDragInfo* drag) const;

  // --- autorun (FSysAutorun.cpp) ---
  // The autorun sheet at page 1 (program), 2 (icon) or 3 (verb), preset from a file entry when given.
  // 1; 0 when the sheet is not available or no temporary file could be made.
  int EditAutorun(CFsEntry* item, int page);
  // Puts the generated AUTORUN.INF (the given file, or the autorun temporary file) first in the root.
  // Returns the autorun switch.
  BOOL AddAutorunEntry(const char* file = nullptr);
  // Takes the generated entry out (searchByName: also a file named AUTORUN.INF in the root). Returns 1.
  BOOL RemoveAutorunEntry(BOOL searchByName);
  // Makes the autorun temporary file when there is none yet; FALSE when none could be made.
  BOOL EnsureAutorunTempFile();
  // A file named AUTORUN.INF in the root (Joliet names first, then ISO names) other than the generated one.
  CFsFileEntry* FindUserAutorunFile() const;
  // The model of the autorun text held now (its icon source reads the disc's files). FALSE when the
  // temporary file cannot be read.
  BOOL ReadAutorun(CAutorunModel& model);
  // Writes the model's text as the autorun file (whole or not at all), sets the content flag and puts the
  // entry in the root. FALSE when the file could not be written (nothing changed then).
  BOOL StoreAutorun(const CAutorunModel& model);
  // --- HFS hybrid (FSysHfs.cpp) ---
  // Attaches the HFS volume of a disk partition (partition index from 1), replacing another one.
  BOOL AttachHfsVolume(int hostAdapter, int target, int lun, int partitionIndex);
  // Attaches the HFS volume of an image file: its partitionIndex-th HFS partition, or a bare volume (index 1).
  BOOL AttachHfsVolumeFile(const char* imagePath, int partitionIndex = 1);
  // Why AttachHfsVolumeFile last refused its file (its path and the reason), empty where it was not refused
  // but missing or unreadable.
  const CString& HfsVolumeRefusal() const { return m_strHfsRefusal; }
  // The status of the attached volume's image file (false: none attached from a file), and when it was
  // attached (or first, by the project it was saved with).
  bool HfsVolumeFileStatus(struct stat& st) const;
  int64_t HfsVolumeNotedAt() const { return m_hfsNotedAt; }
  void KeepEarlierHfsNote(int64_t notedAt) {
    if (notedAt != 0 && notedAt < m_hfsNotedAt) m_hfsNotedAt = notedAt;
  }
  // Whether the volume a drop names is the attached one; attaches it (a disk partition or an image file's).
  BOOL IsHfsVolumeAttached(const HFS_VOLUME_SOURCE& volume) const;
  BOOL AttachHfsVolumeOf(const HFS_VOLUME_SOURCE& volume);
  BOOL RemoveHfsVolume();  // the shared files, the volume entry, then the volume
  BOOL RemoveHfsFiles();
  void SetHfsFilesShared(BOOL shared);
  // Before the layout: the volume image that the volume entry carries (0 or an error code).
  int CopyHfsVolume();
  // After the layout: the shared files' start blocks inside the volume entry's extent.
  BOOL UpdateHfsCatalog();
  // The formatter's layout; with shared HFS files, laid out so that they lie inside the volume entry.
  int LayoutWithHfs();
  // The disc's first block: the Apple partition map pointing at the volume entry (zeros without a volume).
  BOOL BuildPartitionMap(BYTE* block2048);
  // The HFSVOL script line (without line break); FALSE when nothing is attached.
  BOOL WriteHfsVolumeLine(CString& out) const;
  // The file whose data a program-supplied entry carries (the HFS volume image), or null.
  const char* GetSpecialSourcePath(const CFsEntry* entry) const;
  CFsFileEntry* GetHfsVolumeEntry() const { return m_pHfsEntry; }
  short GetHfsVolumeRef() const { return short(m_wHfsVRef); }
  // Drops of the source browser's HFS volumes (kind 6) and entries (kind 7: the volume, then catalog records).
  BOOL DropHfsVolume(const CDragInfo* drag);
  BOOL DropHfsEntries(const CDragInfo* drag, CFsDirEntry* folder);
  // (Re)makes the hidden volume entry at the head of the root's files; FALSE when nothing is attached.
  BOOL MakeHfsVolumeEntry();

  // --- tree walk and description ---
  // Depth-first walk (FSI_ flags). next 0 records *folder as the start and returns 1.
  BOOL IterateFiles(CFsDirEntry** folder, CFsEntry** file, UINT flags, BOOL next);
  void GetDescription(CString& out);

  // --- queries ---
  BOOL IsEmpty() const;
  BOOL HasBootSource() const;
  // A bootable project of its own (not a plug-in's, no imported session): a dropped drive root becomes
  // its boot partition.
  BOOL IsBootDropTarget() const { return m_wTypeCode == 12 && CanEditBootProperties(); }
  BOOL IsMultiDisc() const { return m_bSpanning && m_nDiscCount > 1; }
  BOOL CanImportSession() const;
  BOOL CanSpan(BOOL force) const;
  BOOL CanPreview() const;
  // Sets (on) or clears FTE_SLOWSOURCE in both nodes of the tree's files.
  void MarkSlowSources(BOOL on);

  // --- spanning (FSysSpanPlan.cpp, FSysSpanDiscs.cpp, FSysSpanOffer.cpp) ---
  // With "Layerlap" on, a plain data project larger than the medium asks whether to spread over several
  // discs; Yes makes it a spanned set and plans it. TRUE when it became one.
  BOOL OfferSpanning();
  // Plans the set: 0, or the formatter's layout code (negative: more than 99 discs, or nothing placeable).
  int PlanLayerlapSet();
  // One planning run; again is set when a file was removed and the plan must start over.
  int PlanLayerlapSetOnce(bool& again);
  // The disc's info file, image and index (the disc from the record's private word when a record is given;
  // its length then receives the disc's size). 1/0.
  BOOL PrepareLayerlapDisc(ZEB_TRACKINFO* record, int disc);
  BOOL WriteLayerlapLayout(std::FILE* file);
  void ResetLayerlapSet();
  // Keeps what Verify needs of the planned set (disc count, labels, split parts) before it is reset.
  void KeepWrittenLayerlapSet();
  // One record per disc; the number of records (0 for an empty project).
  WORD FillLayerlapTracks(ZEB_TRACKINFO* records, int firstTrackNumber);
  // The on-the-fly read of disc n's track (no buffer: open with bytes, close with 0).
  DWORD ReadLayerlapBlocks(int disc, void* buffer, DWORD bytes);
  // Opens the info file of the disc the source reader writes when the entry is the set's info file.
  BOOL OpenLayerlapInfoSource(CFsEntry* entry);
  BOOL IsLayerlapPlanned() const;
  // An entry that goes: the job's pointers to the set's generated entries let go of it (a folder: of what
  // lies below it).
  void ForgetGeneratedEntry(const CFsEntry* entry);

  CFsDirEntry* GetRoot() const { return m_pRoot; }
  CBootImageInfo* GetBootInfo() const { return m_pBootInfo; }
  // Boot Properties is offered without an owner of the file system and without an imported session.
  BOOL CanEditBootProperties() const { return !m_pFSOwner && !m_bImportedSession && m_pBootInfo != nullptr; }

  // --- members, in order ---
  CFsDirEntry* m_pRoot = nullptr;
  IFSysEditor* m_pFrame = nullptr;  // the editor window (CWndFSysFrame), when the program has one
  DWORD m_dwSize = kFSysDefaultBlocks;  // blocks of the laid-out image (the track length)
  CString m_szIndexFile;  // image index of the last build
  CString m_szImageFile;  // image data file of the last build
  CString m_onTheFlyIndex;  // the index the track is read from
  CString m_sourceErrorLog;  // the report log the write's closing box took over
  CString m_szPreviewImageFile;
  CString m_szImportImageFile;
  CString m_szAutorunTempFile;
  CString m_strProjectCopyFile;
  void* m_pContextMenu = nullptr;  // the editor's context menu (made with the editor)
  ZEB_TRACKINFO m_track{};         // copy of the last track record; its path is the index read on the fly
  DWORD m_dwOnTheFlyMode = 0;      // bit 0: read errors ask the user
  BOOL m_bImportedSession = FALSE;
  BOOL m_bImportedRockRidge = FALSE;  // the imported session has Rock Ridge: the new one writes it too
  DWORD m_dwSessionStart = 0;
  DWORD m_dwDiscCapacity = 0;
  // The file-system owner job is CCDJob::m_pFSOwner.
  BOOL m_bLayoutValid = TRUE;
  // m_dwSize is the length of a layout of the contents as they are (else the track's length is not final).
  BOOL m_bSizeLaidOut = FALSE;
  BOOL m_bHfsAttached = FALSE;
  BOOL m_bHfsShared = FALSE;
  BOOL m_bPlacementChanged = FALSE;
  BOOL m_bAutorun = FALSE;
  BOOL m_bAutorunContent = FALSE;
  CFsEntry** m_ppCopyBuffer = nullptr;  // null-terminated
  CFsEntry* m_pAutorunEntry = nullptr;  // the generated AUTORUN.INF (the script writer skips it)
  CBootImageInfo* m_pBootInfo = nullptr;
  CHfsVolume* m_pHfsVolume = nullptr;
  void* m_hToolbar = nullptr;
  void* m_hToolGroup = nullptr;
  void* m_pToolButtons = nullptr;
  void* m_pSpanTracks = nullptr;
  int m_nSpanTracks = 0;
  CString m_strHfsVolumeName;
  DWORD m_dwHfsIds[4] = {};
  WORD m_wHfsVRef = 0;
  DWORD m_dwHfsSizes[4] = {};
  // HFS hybrid: the volume entry, the attached partition, the image file of a file volume, the volume image.
  CFsFileEntry* m_pHfsEntry = nullptr;
  HFS_PARTITION_INFO m_hfsPartition{};
  std::FILE* m_pHfsSourceFile = nullptr;
  CString m_strHfsSourcePath;
  CString m_strHfsRefusal;  // the volume file last refused by AttachHfsVolumeFile: its path and why
  int64_t m_hfsNotedAt = 0;  // when the volume file was attached
  CString m_szHfsImageFile;
  BOOL m_bJolietView = FALSE;
  void* m_pSpanList1 = nullptr;
  void* m_pSpanList2 = nullptr;
  BOOL m_bJolietOffByOwner = FALSE;
  BOOL m_bOwnerLockJoliet = FALSE;
  BOOL m_bOwnerLockUdf = FALSE;
  int m_nStartAction = FSA_NONE;
  DWORD m_dwSizeLimit = 0;  // medium capacity setting - 4500 blocks
  BOOL m_bSpanning = FALSE;
  BOOL m_bAskingDisc = FALSE;  // PrepareBuild waits for the drive's answer
  int m_nDiscCount = 1;

  CFsFileEntry* m_pLayerlapInfoEntry = nullptr;     // the generated "$LYRLAP$.INF"
  CFsFileEntry* m_pLayerlapProgramEntry = nullptr;  // the generated "LAYERLAP.EXE"
  CFsFileEntry* m_pLayerlapLayoutEntry = nullptr;   // its layout "Layout.Layerlap2"
  CFsFileEntry* m_pLayerlapSkinEntry = nullptr;     // its skin bitmap "Layerlap2"
  BOOL m_bLayerlapAutorun = FALSE;                    // the autorun entry is the set's "LLAUTORN.INF"

  BOOL m_bShown = FALSE;  // the editor is shown
  int m_nContextFirstId = 0;
  JOB_MENU m_jobMenu{};  // what GetMenu hands out
  CString m_jobMenuTitle, m_jobMenuItem;

 private:
  void DeleteTree();
  // The last build's image and index files removed with their temporary-file records, their names cleared.
  void DropBuildFiles();
  // A mounted HFS volume becomes the attached one in place of the attached one (with its ids, and the image
  // file it is read from, or null); one whose size cannot be read is unmounted instead (FALSE).
  BOOL TakeMountedHfsVolume(short ref, const HFS_PARTITION_INFO& part, const DWORD (&ids)[4], std::FILE* source,
                            const char* sourcePath);
  void MakeLayerlapEntries(int filesToPlace);
  // The build of a spanned set: planned when not yet, then every disc's image. The number of discs, 0.
  int BuildLayerlapSet(DWORD flags);
  // The track option chain: write position, the job's description as name, write settings.
  void PrepareTrackOptions();
  // The option chain of the set's records: write position 0, the name, write settings 10 and 0.
  ZEB_TRACKOPTION* SpanOptionChain();
};

// The current data-disc job, or null; the file-system owner of the current job, or null.
CCDJobFSys* GetCurrentFSysJob();
CCDJob* GetFSOwnerJob();
// The current root entry (the script reader and the host callbacks add below it).
CFsDirEntry* GetCurrentFsRoot();
// The formatter's volume record and violation list of the current job (null without one).
VOLREC* GetFSysVolume();
VIOLATION* GetFSysViolations();
// One line a violation of the list from first on (the one after the list's head): the rule it breaks and the entry's path in its tree; past maxLines
// the rest is counted.
CString ViolationLines(const VIOLATION* head, size_t maxLines);
// The message of a layout the violations from first on refused: their lines and what helps.
CString LayoutRefusedText(const VIOLATION* head);
// The build's report log (null when none).
CReportLog* GetFSysReportLog();
// The ISO 9660 (0) or Joliet (1) volume id of the current volume as UTF-8; a static text that the next
// call overwrites.
const char* GetIsoVolumeLabel(BOOL joliet);
// TRUE when the running build's progress callback asks to stop.
BOOL ReportBuildProgress(int percent);

// Boot source access for the source reader.
CBootImageInfo* GetBootSettings();
BOOL OpenBootSource(int* out);
DWORD ReadBootSource(char* buffer, DWORD bytes);
void CloseBootSource();

// Registers the six built-in data-disc types' job maker (JobClass::FSys). Calling it again does nothing.
void RegisterFSysJobMaker();
