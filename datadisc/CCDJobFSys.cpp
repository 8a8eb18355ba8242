// The data-disc job: construction, the job operations, the formatter volume's set-up and the track record.
#include "CCDJobFSys.h"
#include "RockRidgeEntries.h"

#include <strings.h>

#include <cstring>
#include <ctime>

#include "AddSources.h"
#include "AppMessages.h"
#include "FindNext.h"
#include "AppSettings.h"
#include "BootImageInfo.h"
#include "CommandRouter.h"
#include "DriveTypeCache.h"
#include "DriveTypes.h"
#include "FSysEditor.h"
#include "FSysTextIds.h"
#include "PlacePriorities.h"
#include "RecordRoad.h"
#include "FileOps.h"
#include "FsEntry.h"
#include "HostCallbacks.h"
#include "HostTreeCallbacks.h"
#include "IsoHostCallbacks.h"
#include "IsoScript.h"
#include "LayerlapSet.h"
#include "MessageService.h"
#include "OnTheFlyReader.h"
#include "PathStrings.h"
#include "ProjectTypes.h"
#include "ReportLog.h"
#include "ResStrings.h"
#include "SourceReader.h"
#include "WriteJob.h"
#include "TempFiles.h"
#include "TextConvert.h"
#include "receng.h"

// The report log without the offer to view it (FSysBuild.cpp).
void DropFSysReportLog();

namespace {

struct FSysGlobals {
  CCDJobFSys* job = nullptr;
  CFsDirEntry* root = nullptr;
  VOLREC* volume = nullptr;
  VIOLATION* violations = nullptr;
  ZEB_CALLBACKS* callbacks = nullptr;
  IsoCallbacks* ownerTable = nullptr;
};

FSysGlobals& G() {
  static FSysGlobals g;
  return g;
}

ZEB_CALLBACKS* Callbacks() { return G().callbacks ? G().callbacks : GetZebCallbacks(); }

void SetStatus(const char* text) {
  ZEB_CALLBACKS* cb = Callbacks();
  if (cb && cb->SetStatusText) cb->SetStatusText(text);
}

// Track option records, rebuilt by every GetTracks. The name option has room for 511 characters.
struct TrackOptions {
  ZEB_TRACKOPTION write{};
  ZEB_TRACKOPTION position{};
  union {
    ZEB_TRACKOPTION name;
    char nameRoom[sizeof(ZEB_TRACKOPTION) + 512];
  };
  TrackOptions() { std::memset(nameRoom, 0, sizeof nameRoom); }
};

TrackOptions& Options() {
  static TrackOptions o;
  return o;
}

// The slow-source test of the tree: only with "Force Image" on, for folders on removable, remote or
// optical drives. Files of one folder come together, so the answer for the last folder is remembered;
// drive types are known per file system for the batch of adding.
BOOL IsSlowSourceFolder(const CString& folder) {
  if (!GetAppSettings().m_forceImage) return FALSE;
  static CString lastFolder;
  static BOOL lastResult = FALSE;
  if (folder != lastFolder) {
    CString root;
    const UINT type = GetPathRoot(folder, root) ? BatchDriveType(folder) : DRIVE_UNKNOWN;
    lastResult = type == DRIVE_REMOVABLE || type == DRIVE_REMOTE || type == DRIVE_CDROM;
    lastFolder = folder;
  }
  return lastResult;
}

// Copies UTF-8 text into a code page 850 field of n bytes (terminator included).
void PutOem(char* field, size_t n, const CString& text) {
  CString oem = AnsiToOem(text);
  if (oem.size() > n - 1) oem.resize(n - 1);
  std::memset(field, 0, n);
  std::memcpy(field, oem.data(), oem.size());
}

void PutWide(char16_t* field, size_t n, const CString& text) { AnsiToWideBuf(text.c_str(), field, n); }

}  // namespace

// --- globals ---

void FSysSetStatusText(const char* text) { SetStatus(text); }

CCDJobFSys* GetCurrentFSysJob() { return G().job; }
CCDJob* GetFSOwnerJob() { return G().job ? G().job->m_pFSOwner : nullptr; }
CFsDirEntry* GetCurrentFsRoot() { return G().root; }
VOLREC* GetFSysVolume() { return G().job ? G().volume : nullptr; }
VIOLATION* GetFSysViolations() { return G().job ? G().violations : nullptr; }

BOOL ReportBuildProgress(int percent) {
  FSysProgressProc p = GetBuildProgress();
  return p && p(percent, nullptr, percent, 0) == 0;
}

void RegisterFSysJobMaker() {
  static bool done = false;
  if (done) return;
  done = true;
  SetJobMaker(JobClass::FSys, [] { return static_cast<CCDJob*>(new CCDJobFSys()); });
  InstallHostTreeCallbacks();
  FindNext::SetRootProvider([] { return GetCurrentFsRoot(); });
}

// --- construction ---

CCDJobFSys::CCDJobFSys() {
  m_wTypeCode = 1;
  m_nImageIndex = 3;
  m_bHasPropertiesDialog = FALSE;  // the properties sheet comes with the editor
  m_pTypeInfo = GetDataDiscProjectTypes();
  const int capacity = GetAppSettings().m_cdSize;
  m_dwSizeLimit = capacity > int(kSizeLimitReserve) ? DWORD(capacity) - kSizeLimitReserve : 0;
  G().job = this;
  SetDataDiscJob(this);
  InstallSourceReaderAccess();
  SetHostIsoCallbacks(GetIsoHostCallbacks());
  SetFsSlowSourceTest(IsSlowSourceFolder);
  SetFsTreeChangedHandler([] {
    if (G().job) G().job->m_bPlacementChanged = TRUE;
  });
  SetAddProgressHandler([](const CString& text) { SetStatus(text.c_str()); });
  SetRestorePlacementOrderHandler([] {
    if (G().job) G().job->RestorePlacementOrder();
  });
}

CCDJobFSys::~CCDJobFSys() {
  RemoveHfsVolume();
  RemoveTempFile(m_szImportImageFile.c_str());
  RemoveTempFile(m_szPreviewImageFile.c_str());
  if (m_ppCopyBuffer) {
    for (CFsEntry** e = m_ppCopyBuffer; *e; ++e) delete *e;
    delete[] m_ppCopyBuffer;
    m_ppCopyBuffer = nullptr;
  }
  if (G().job == this) {
    GetLayerlapSet().written = WrittenLayerlapSet();  // its entries go with the job
    G().job = nullptr;
    G().ownerTable = nullptr;
    SetFsTreeChangedHandler(nullptr);
    SetAddProgressHandler(nullptr);
    SetRestorePlacementOrderHandler(nullptr);
    GetSourceReader().Close();
    GetSourceReader().ReleaseFolder();
    GetSourceReader().SetPluginFileAccess(nullptr);  // the owner's table goes with this job's owner
  }
  if (GetDataDiscJob() == this) SetDataDiscJob(nullptr);
  RemoveTempFile(m_szAutorunTempFile.c_str());
  RemoveTempFile(m_strProjectCopyFile.c_str());
  Exit();
  DropBuildFiles();
  DropFSysReportLog();
}

CString CCDJobFSys::Dump() const { return CString("CCDJobFSys ") + " " + m_strName; }

BOOL CCDJobFSys::Create(const CString& name) {
  m_strName = name;
  return TRUE;
}

void CCDJobFSys::SetAppendSession(BOOL append) {
  m_wTypeCode = append ? 17 : 1;
}

int CCDJobFSys::Exit() {
  // The editor goes before the tree its rows point at.
  if (IFSysEditor* frame = m_pFrame) {
    m_pFrame = nullptr;
    m_bHasPropertiesDialog = FALSE;
    delete frame;
  }
  delete m_pBootInfo;
  m_pBootInfo = nullptr;
  DeleteInstance(0);
  return 1;
}

CWnd* CCDJobFSys::Init(CWnd*, CWnd* parent, ZEB_PLUGINFO* type, int) {
  CAppSettings& s = GetAppSettings();
  m_nStartAction = FSA_NONE;
  m_wTypeCode = 1;
  m_bJolietOffByOwner = FALSE;
  m_bOwnerLockJoliet = FALSE;
  m_bOwnerLockUdf = FALSE;
  m_bJolietView = s.m_viewJoliet;
  const char* id = type ? type->szTypeId : "";
  if (type) m_pTypeInfo = type;
  if (strcasecmp(id, "ISO9660MS") == 0) {
    m_wTypeCode = 17;
    m_nStartAction = FSA_IMPORT_SESSION;
    m_bSpanning = FALSE;
  } else if (strcasecmp(id, "BOOT") == 0) {
    m_wTypeCode = 12;
    m_nStartAction = FSA_BOOT_SETUP;
  }
  if (strcasecmp(id, "ISOUDF") == 0) {
    m_wTypeCode = 21;
    s.m_generateUdf = TRUE;
  } else {
    s.m_generateUdf = FALSE;
  }
  if (strcasecmp(id, "VLLAP") == 0) {
    m_wTypeCode = 22;
    m_bSpanning = TRUE;
  } else if (strcasecmp(id, "HYBRID") == 0) {
    m_wTypeCode = 8;
    m_bSpanning = FALSE;
  }
  // The editor comes with the program's windows; without them the job has no window (not a failure).
  if (!m_pFrame && parent && GetFSysEditorMaker()) m_pFrame = GetFSysEditorMaker()(*this, parent);
  m_bHasPropertiesDialog = m_pFrame != nullptr;
  return m_pFrame ? m_pFrame->Window() : NoJobWindow();
}

int CCDJobFSys::ShowPropertiesDialog(CWnd*, int) {
  if (!m_pFrame) return 0;
  m_pFrame->ShowFileSystemProperties();
  return 1;
}

int CCDJobFSys::Activate(int) {
  if (m_pFSOwner) m_pFSOwner->NotifyFSOwner(ZEB_FSOWNER_ACTIVATED);
  const int action = m_nStartAction;
  m_nStartAction = FSA_NONE;
  if (!m_pFrame) return 0;
  m_bShown = TRUE;
  m_pFrame->Activated(action);
  ContentsChanged();
  return 1;
}

int CCDJobFSys::Deactivate() {
  if (m_pFrame && m_bShown) m_pFrame->Deactivated();
  m_bShown = FALSE;
  return m_pFSOwner ? int(m_pFSOwner->NotifyFSOwner(ZEB_FSOWNER_DEACTIVATED)) : 0;
}

// The "[ISO9660]" section of the project file (the ISO project script).
BOOL CCDJobFSys::Load(const char* projectFile, int) {
  const BOOL ok = LoadIsoProjectSection(*this, projectFile);
  if (m_pFrame) m_pFrame->RebuildView();
  return ok;
}
BOOL CCDJobFSys::Save(const char* projectFile) { return SaveIsoProjectSection(*this, projectFile); }


void CCDJobFSys::DeleteTree() {
  if (!m_pRoot) return;
  if (m_pFrame) m_pFrame->TreeGoing();
  GetFindNext().Reset();
  // The current root goes with the tree that holds it, whether or not this job is still the current one.
  if (G().root == m_pRoot) G().root = nullptr;
  if (IsLayerlapPlanned() || GetLayerlapSet().labelsSaved) ResetLayerlapSet();
  m_pLayerlapInfoEntry = nullptr;  // the generated entries go with the tree
  m_pLayerlapProgramEntry = nullptr;
  m_pLayerlapLayoutEntry = nullptr;
  m_pLayerlapSkinEntry = nullptr;
  m_bLayerlapAutorun = FALSE;
  m_pAutorunEntry = nullptr;  // it goes with the tree
  m_pHfsEntry = nullptr;  // goes with the tree
  delete m_pRoot;
  m_pRoot = nullptr;
}

int CCDJobFSys::DeleteInstance(DWORD) {
  DeleteTree();
  ResetIndexNodes();
  return 1;
}

int CCDJobFSys::SetCallbacks(ZEB_CALLBACKS* callbacks) {
  G().callbacks = callbacks;
  return 1;
}

int CCDJobFSys::Notify(int code, int) {
  if (code == 8) ContentsChanged();
  return 0;
}

DWORD CCDJobFSys::New() {
  CAppSettings& s = GetAppSettings();
  RemoveHfsVolume();  // a new project has no HFS volume
  if (m_pRoot) {
    DeleteTree();
    ResetIndexNodes();
    IsoFmtReset();
  }
  IsoFmtInit(2048, 1);
  IsoFmtSetFileAccess(GetIsoHostCallbacks());
  IsoFmtSetExtentSource(PrevSessionExtents);
  IsoFmtSetSelfSystemUseSource(PrevSessionSelfSystemUse);
  VOLREC* volume = nullptr;
  VIOLATION* violations = nullptr;
  IsoFmtGetVolume(&volume, &violations);
  G().volume = volume;
  G().violations = violations;
  IsoFmtEnableJoliet(BYTE(s.m_generateJoliet ? 1 : 0));
  IsoFmtEnableUdf(s.m_generateUdf);

  if (volume) {
    volume->gmtOffset = static_cast<signed char>(s.m_timeZoneOffset / 15);
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm t;
    time_t secs = now.tv_sec;
    localtime_r(&secs, &t);
    BYTE date[8] = {BYTE(t.tm_year), BYTE(t.tm_mon + 1), BYTE(t.tm_mday), BYTE(t.tm_hour), BYTE(t.tm_min),
                    BYTE(t.tm_sec), BYTE((now.tv_nsec / 1000000 + 5) / 10), BYTE(volume->gmtOffset)};
    std::memcpy(volume->modificationDate, date, 8);
    std::memcpy(volume->creationDate, date, 8);
    if (volume->jolietRoot) {
      volume->jolietRoot->flags |= FTE_TWIN;
      volume->jolietRoot->twin = volume->isoRoot;
    }
    volume->reserved48 = 0;
    volume->reserved49 = 0;
    volume->checkLevel = BYTE(s.m_checkLevels ? 1 : 0);
    volume->checkNames = BYTE(s.m_checkFilenames ? 1 : 0);
    volume->fastSize = s.m_fastMode && s.m_fastSize > 0 ? DWORD(s.m_fastSize) * 1024 : 0;
  }
  m_dwSize = kFSysDefaultBlocks;
  m_bSizeLaidOut = FALSE;
  if (volume) InitVolumeDescriptors(volume);

  m_pRoot = new CFsDirEntry(nullptr, "\\", "\\");
  G().root = m_pRoot;

  m_bAutorun = FALSE;
  m_bAutorunContent = FALSE;
  RemoveTempFile(m_szAutorunTempFile.c_str());
  m_szAutorunTempFile.clear();
  RemoveTempFile(m_strProjectCopyFile.c_str());
  m_strProjectCopyFile.clear();
  m_pAutorunEntry = nullptr;
  m_pHfsVolume = nullptr;
  m_pSpanTracks = nullptr;
  m_nSpanTracks = 0;
  delete m_pBootInfo;
  m_pBootInfo = new CBootImageInfo();
  m_pSpanList1 = nullptr;
  m_pSpanList2 = nullptr;
  m_bSpanning = m_wTypeCode == 22;
  m_nDiscCount = 1;
  if (m_pFrame) m_pFrame->RebuildView();
  return m_bSpanning;
}

void CCDJobFSys::InitVolumeDescriptors(VOLREC* v) {
  const CAppSettings& s = GetAppSettings();
  char stamp[16];
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  strftime(stamp, sizeof stamp, "%y%m%d%H%M", &t);
  const VolumeDescriptorTexts& iso = s.m_isoPvd;
  const VolumeDescriptorTexts& jol = s.m_jolietVd;
  PutOem(v->systemId, sizeof v->systemId, iso.systemId);
  PutOem(v->volumeId, sizeof v->volumeId, iso.volumeId.empty() ? CString(stamp) : iso.volumeId);
  PutOem(v->volumeSetId, sizeof v->volumeSetId, iso.volumeSetId);
  PutOem(v->publisherId, sizeof v->publisherId, iso.publisher);
  PutOem(v->applicationId, sizeof v->applicationId, iso.applicationId);
  PutOem(v->copyrightFile, sizeof v->copyrightFile, iso.copyright);
  PutOem(v->abstractFile, sizeof v->abstractFile, iso.abstract);
  PutOem(v->bibliographyFile, sizeof v->bibliographyFile, iso.bibliography);
  PutWide(v->jSystemId, 17, jol.systemId);
  PutWide(v->jVolumeId, 17, jol.volumeId.empty() ? CString(stamp) : jol.volumeId);
  PutWide(v->jVolumeSetId, 65, jol.volumeSetId);
  PutWide(v->jPublisherId, 65, jol.publisher);
  PutWide(v->jApplicationId, 65, jol.applicationId);
  PutWide(v->jCopyrightFile, 19, jol.copyright);
  PutWide(v->jAbstractFile, 19, jol.abstract);
  PutWide(v->jBibliographyFile, 19, jol.bibliography);
}

// --- the track ---

ZEB_TRACKOPTION* CCDJobFSys::SpanOptionChain() {
  TrackOptions& o = Options();
  o.position.position.dwPosition = 0;
  o.write.write.dwSettings = 10;
  o.write.write.dwMask = 0;
  return &o.position;
}

void CCDJobFSys::PrepareTrackOptions() {
  TrackOptions& o = Options();
  std::memset(o.nameRoom, 0, sizeof o.nameRoom);
  o.write = {};
  o.position = {};
  o.write.dwKind = TOK_WRITE_SETTINGS;
  o.write.write.dwSettings = 6;
  o.write.write.dwMask = 0;
  o.name.dwKind = TOK_NAME;
  CString description;
  GetDescription(description);
  if (description.size() > 511) description.resize(511);
  char* nameText = o.nameRoom + offsetof(ZEB_TRACKOPTION, szName);
  std::memcpy(nameText, description.data(), description.size());
  o.name.pNext = &o.write;
  o.position.dwKind = TOK_WRITE_POSITION;
  o.position.position.dwPosition = m_dwSessionStart;
  o.position.position.dwLeadOut = m_dwDiscCapacity;
  o.position.pNext = &o.name;
}

WORD CCDJobFSys::GetTracks(ZEB_TRACKINFO* records, int firstTrackNumber) {
  // A planned set has one track per disc (counted without records, filled with them).
  if (IsLayerlapPlanned()) return records ? FillLayerlapTracks(records, firstTrackNumber) : WORD(IsEmpty() ? 0 : m_nDiscCount);
  PrepareTrackOptions();
  TrackOptions& o = Options();
  const BOOL empty = IsEmpty();
  if (records) {
    ZEB_TRACKINFO& r = records[0];
    m_dwOnTheFlyMode = r.dwRequest;
    r.wSize = sizeof(ZEB_TRACKINFO);
    r.wTrackMode = (m_bImportedSession || GetAppSettings().m_finalizeMode != 0) ? TM_CDXA : TM_CDROM;
    r.wDataMode = 0;
    r.dwLength = m_dwSize;
    const BOOL plain = !m_pHfsVolume && !m_bHfsAttached && !HasBootSource() && !m_bImportedSession && !IsMultiDisc();
    DWORD flags = 0x08420000;
    if (plain) flags |= TF_WRPOS;
    if (empty) flags = (flags & ~DWORD(TF_COLOR_MASK)) | (m_pFSOwner ? TF_YELLOW : TF_RED);
    flags |= DWORD(TF_OTF) | TF_ENDS_IN_RUNOUT;  // the track is the volume and its run-out
    if (!m_bSizeLaidOut) flags |= TF_UNKNOWNLEN;  // no layout of the contents as they are yet
    r.dwFlags = flags;
    if (!m_szIndexFile.empty()) {
      std::strncpy(r.szSourceFile, m_szIndexFile.c_str(), MAX_PATH - 1);
      r.szSourceFile[MAX_PATH - 1] = 0;
    }
    if (plain) {
      r.pOptions = &o.name;
    } else {
      if (m_pHfsVolume || m_bHfsAttached || HasBootSource() || IsMultiDisc()) {
        m_dwSessionStart = 0;
        o.position.position.dwPosition = 0;
      }
      r.pOptions = &o.position;
    }
    std::memcpy(static_cast<void*>(&m_track), &r, sizeof m_track);
  }
  // A spanned set fills one record per disc once it is planned; until then the job has one track.
  return empty ? 0 : 1;
}

DWORD CCDJobFSys::PrepareBuild(DWORD request) {
  if (IsEmpty()) {
    GetMessageService().Show({LoadResString(IDS_FS_EMPTY), GetAppName(), MB_OK});
    return 3;
  }
  if (m_bSpanning && !(request & 0x10)) {
    // The disc is read aside, the window served meanwhile; the write asked again before the drive answered
    // does nothing.
    if (m_bAskingDisc) return 1;
    m_bAskingDisc = TRUE;
    RunDriveQuestion([] {
      _DISC_EX* disc = nullptr;
      DWORD error = 0;
      Q9RE_GetDiscInfo(1, &disc, &error);
    });
    m_bAskingDisc = FALSE;
  }
  // A spanned set is planned here, on the windows' thread and before the write worker starts: planning
  // may ask about a file too large for one disc and take it out of the project.
  if (m_bSpanning && PlanLayerlapSet() != 0) return 3;
  return 0;
}

int CCDJobFSys::Build(char**, int, const char* workFolder, void* progress, DWORD flags) {
  if (IsEmpty()) return 0;
  auto callback = reinterpret_cast<FSysProgressProc>(progress);
  SetBuildProgress(callback);
  // A build that ends because the progress callback answered stop is a cancel, not a failure.
  const auto failed = [callback] { return callback && callback(-1, nullptr, -1, 0) == 0 ? kBuildCancelled : 0; };
  if (callback && callback(0, LoadResString(IDS_FS_FORMATTING).c_str(), 0, 0) == 0) return kBuildCancelled;

  if (m_pHfsVolume || m_bHfsAttached || HasBootSource() || IsMultiDisc()) {
    m_dwSessionStart = 0;
  } else if (flags & FSB_ASK_DISC_INFO) {
    ZEB_CALLBACKS* cb = Callbacks();
    void* info = nullptr;
    if (cb && cb->GetDiscInfo && cb->GetDiscInfo(&info) == 0 && info) {
      const _DISC_EX* disc = static_cast<const _DISC_EX*>(info);
      const DWORD next = DWORD(disc->nextWritable);
      if (m_bImportedSession && m_dwSessionStart != next) {
        GetMessageService().Show({LoadResString(IDS_FS_MEDIUM_CHANGED), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
        return 0;
      }
      if (m_bSpanning) {
        if (next == 0) {
          const LONG capacity = disc->leadOut;
          m_dwSizeLimit = capacity > LONG(kSizeLimitReserve) ? DWORD(capacity) - kSizeLimitReserve : 0;
          m_dwDiscCapacity = DWORD(capacity);
        }
        m_dwSessionStart = 0;
      } else {
        if (!m_bImportedSession && next != 0) {
          int answer = GetMessageService().Show(
              {LoadResString(IDS_FS_NONEMPTY_DISC), GetAppName(), MB_YESNO | MB_ICONEXCLAMATION});
          if (answer != IDYES) return 0;
        }
        m_dwSessionStart = next;
      }
    }
  }

  if (m_bSpanning) return BuildLayerlapSet(flags);

  DropBuildFiles();
  const char* folder = workFolder && *workFolder ? workFolder : nullptr;
  CString tempFolder = folder ? CString(folder) : GetTempPath();
  if (!RegisterTempFile(tempFolder.c_str(), "Q9", 0, m_szImageFile, 0)) m_szImageFile.clear();
  if (!RegisterTempFile(tempFolder.c_str(), "Q9", 0, m_szIndexFile, 0)) m_szIndexFile.clear();

  IsoFmtSetSessionStart(m_dwSessionStart);
  IsoFmtSetRockRidge(m_bImportedSession && m_bImportedRockRidge ? RockRidgeForNode : nullptr);
  NewReportLog();
  // Sources copied into the image now (fast-size files, slow sources) are read under the same rules as
  // during the write: problems go to this build's log, and are asked about when the write asks.
  CSourceReader& reader = GetSourceReader();
  reader.SetReportLog(GetFSysReportLog());
  reader.SetInteractive(BOOL(m_dwOnTheFlyMode & 1));
  reader.SetPluginFileAccess(
      m_pFSOwner ? reinterpret_cast<IsoCallbacks*>(m_pFSOwner->NotifyFSOwner(ZEB_FSOWNER_FILE_ACCESS)) : nullptr);
  if (!CheckBootSource()) {
    DropBuildFiles();
    return failed();
  }
  const int factor = SpeedFactor(GetAppSettings().m_speed, flags);
  // The HFS volume image that the hidden volume entry carries is made before the layout sizes it.
  if (m_bHfsAttached && CopyHfsVolume() != 0) {
    DropBuildFiles();
    return failed();
  }
  if (!FormatToImage(m_szImageFile.c_str(), m_szIndexFile.c_str(), 0, 1, factor)) {
    // Nothing half-written stays behind.
    DropBuildFiles();
    return failed();
  }
  return m_bSpanning ? m_nDiscCount : 1;
}

int CCDJobFSys::SpeedFactor(int speed, DWORD flags) {
  if (flags & FSB_NO_FAST_WINDOW) return 0;
  for (int i = 0; i < 32; ++i)
    if (DWORD(speed) == (DWORD(1) << i)) return i == 0 ? 1 : i == 1 ? 2 : i == 2 ? 3 : i == 3 ? 4 : 2 * (i - 1);
  return 1;
}

BOOL CCDJobFSys::PrepareWrite(ZEB_TRACKINFO* track) {
  if (m_bSpanning && IsLayerlapPlanned()) return PrepareLayerlapDisc(track, 0);
  return 1;
}

DWORD CCDJobFSys::FillBuffer(DWORD key, void* buffer, DWORD bytes) {
  if (IsLayerlapPlanned()) {
    if (!buffer && bytes) PrepareOnTheFly(GetFSysReportLog(), int(m_dwOnTheFlyMode & 1), nullptr);
    return ReadLayerlapBlocks(int(key), buffer, bytes);
  }
  if (!buffer && bytes) {
    IsoCallbacks* ownerTable = nullptr;
    if (m_pFSOwner) {
      ownerTable = reinterpret_cast<IsoCallbacks*>(m_pFSOwner->NotifyFSOwner(ZEB_FSOWNER_FILE_ACCESS));
      G().ownerTable = ownerTable;
      for (int i = 0; m_pFSOwner->m_pFirstTrack && i < m_pFSOwner->m_nTrackCount; ++i) {
        const ZEB_TRACKINFO& t = m_pFSOwner->m_pFirstTrack[i];
        if (t.dwPrivate == key) {
          std::memcpy(m_track.szSourceFile, t.szSourceFile, sizeof m_track.szSourceFile);
          break;
        }
      }
    }
    if (!m_track.szSourceFile[0]) return 0;
    // A track record holds at most 259 bytes of a path: the job's own index goes by its whole name.
    const CString recorded = m_track.szSourceFile;
    m_onTheFlyIndex = !m_szIndexFile.empty() && m_szIndexFile.compare(0, recorded.size(), recorded) == 0
                          ? m_szIndexFile
                          : recorded;
    PrepareOnTheFly(GetFSysReportLog(), int(m_dwOnTheFlyMode & 1), ownerTable);
  }
  return FillOnTheFlyBuffer(m_onTheFlyIndex.c_str(), buffer, bytes);
}

// A spanned set's discs are cut from the stream by block; their data goes through FillBuffer.
BOOL CCDJobFSys::CanFillFile(DWORD) { return !IsLayerlapPlanned(); }

DWORD CCDJobFSys::FillFile(DWORD, int fd, uint64_t offset, DWORD bytes, bool* outputFailed) {
  *outputFailed = false;
  return IsLayerlapPlanned() ? 0 : FillOnTheFlyFile(fd, offset, bytes, outputFailed);
}

void CCDJobFSys::MarkFill(DWORD) { MarkOnTheFly(); }

BOOL CCDJobFSys::RewindFill(DWORD) { return !IsLayerlapPlanned() && RewindOnTheFly(); }

void CCDJobFSys::DropBuildFiles() {
  for (CString* name : {&m_szImageFile, &m_szIndexFile}) {
    RemoveTempFile(name->c_str());
    name->clear();
  }
}

int CCDJobFSys::Discard() {
  DropBuildFiles();
  CloseReportLog();
  if (m_bSpanning && (IsLayerlapPlanned() || GetLayerlapSet().labelsSaved)) {
    KeepWrittenLayerlapSet();  // the discs stay verifiable
    ResetLayerlapSet();
    m_nDiscCount = 1;
  }
  return 1;
}

BOOL CCDJobFSys::BeginOnTheFlyWrite(DWORD buildFlags) {
  NewReportLog();
  G().ownerTable =
      m_pFSOwner ? reinterpret_cast<IsoCallbacks*>(m_pFSOwner->NotifyFSOwner(ZEB_FSOWNER_FILE_ACCESS)) : nullptr;
  m_dwOnTheFlyMode = buildFlags;
  PrepareOnTheFly(GetFSysReportLog(), int(buildFlags & 1), G().ownerTable);
  return 1;
}

// --- context menu ---

int CCDJobFSys::QueryContextMenu(LPARAM, LPARAM menu, LPARAM firstId, LPARAM, LPARAM flags, LPARAM) {
  if (!m_pFSOwner && !m_bImportedSession && (flags & 1)) {
    m_nContextFirstId = int(firstId);
    if (m_pFrame && menu) m_pFrame->AddContextItem(reinterpret_cast<void*>(menu), UINT(firstId));
    return 1;
  }
  return int(firstId) - m_nContextFirstId;
}

int CCDJobFSys::DoContextCommand(LPARAM, LPARAM id, LPARAM flags, LPARAM cmdUI) {
  if (m_pFSOwner || m_bImportedSession || id == 0 || int(id) != m_nContextFirstId) return 0;
  if (flags & 1) {
    if (auto* ui = reinterpret_cast<CCmdUI*>(cmdUI)) ui->Enable(CanEditBootProperties() && m_pFrame != nullptr);
    return 1;
  }
  // Boot Properties.
  if (!m_pBootInfo || !m_pFrame) return 0;
  if (m_pFrame->ShowBootProperties()) Changed();
  return 1;
}
