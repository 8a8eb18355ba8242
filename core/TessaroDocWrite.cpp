// The document's write: composes one write on the GUI thread, runs the worker under the progress window
// and tidies up after it. Disc image files and track image files are written; recording onto a disc is
// refused until the recording engine is part of the build.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <system_error>
#include <thread>

#include "AppMessages.h"
#include "AppSettings.h"
#include "FileOps.h"
#include "MessageService.h"
#include "MyException.h"
#include "ProjectHold.h"
#include "TessaroDoc.h"
#include "SettingsStore.h"
#include "TextFormat.h"
#include "WriteJob.h"
#include "WriteTrackFiles.h"

namespace {

constexpr ULONGLONG kFourGiB = 0x100000000ull;

CString DocFolderOf(const CString& path) {
  const size_t slash = path.rfind('/');
  if (slash == CString::npos) return ".";
  return slash == 0 ? CString("/") : path.substr(0, slash);
}

ULONGLONG TrackFileBytes(const ZEB_TRACKINFO& t, bool deferPass) {
  ULONGLONG blocks = t.dwLength == kUnknownLength ? 0 : t.dwLength;
  if (deferPass && t.dwLength == kUnknownLength) blocks = 0;
  if (t.dwFlags & TF_PREGAPINFILE) blocks += t.dwPregap;
  return blocks * TrackFileBlockBytes(t.wDataMode, t.bSubMode);
}

// Free-space and file-size check over the build file names, grouped by file system. Returns the answer
// of the last box shown (IDABORT, IDRETRY, IDIGNORE), or IDOK when nothing was wrong.
int CheckFreeSpace(const WRITE_JOB_PARAM& p, const ZEB_TRACKINFO* table) {
  struct Target { CString folder; ULONGLONG sum = 0; };
  std::map<dev_t, Target> targets;
  std::map<CString, ULONGLONG> fileSums;  // one image file takes every track
  int answer = IDOK;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = p.firstTrack; i < p.trackCount; ++i) {
      const ZEB_TRACKINFO& t = table[i];
      const bool defer = (t.dwFlags & TF_DEFER) != 0;
      if (defer != (pass == 1)) continue;
      if ((p.discOptions & DISCOPT_IMGFILE) && (t.dwFlags & TF_NOT_IN_IMAGE)) continue;
      const CString& name = p.BuildName(i);
      if (name.empty()) continue;
      const CString folder = DocFolderOf(name);
      struct stat st;
      if (::stat(folder.c_str(), &st) != 0) continue;
      Target& target = targets[st.st_dev];
      target.folder = folder;
      const ULONGLONG size = TrackFileBytes(t, pass == 1);
      ULONGLONG& fileSum = fileSums[name];
      fileSum = pass == 0 ? fileSum + size : std::max(fileSum, size);
      if (fileSum >= kFourGiB && FolderCapsFilesBelow4GiB(folder.c_str())) {
        CString amount;
        FormatByteSize(fileSum, amount);
        const int a = GetMessageService().Show(
            {FormatWriteText(LoadResString(IDS_WR_TOO_LARGE), {name, amount, folder}), GetAppName(),
             MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION});
        if (a != IDIGNORE) return a;
      }
      target.sum = pass == 0 ? target.sum + size : std::max(target.sum, size);
    }
  }
  for (const auto& [dev, target] : targets) {
    ULONGLONG available = 0;
    if (!GetDiskSpace(target.folder.c_str(), &available, nullptr, nullptr)) continue;
    if (available < target.sum + 0x100000) {
      CString need, have;
      FormatByteSize(target.sum, need);
      FormatByteSize(available, have);
      answer = GetMessageService().Show({FormatWriteText(LoadResString(IDS_WR_NO_ROOM), {target.folder, need, have}),
                                         GetAppName(), MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION});
    }
  }
  return answer;
}

CString ProposeImageName(const CString& projectPath) {
  CString base = projectPath;
  const size_t slash = base.rfind('/');
  const size_t dot = base.rfind('.');
  if (dot != CString::npos && (slash == CString::npos || dot > slash)) base.resize(dot);
  if (base.empty()) {
    const CString& folder = GetAppSettings().m_imageFolder;
    base = (folder.empty() ? CString() : folder + "/") + LoadResString(IDS_WR_UNTITLED);
  }
  return base + ".q9d";
}

// An audio project appended to an open disc: only its tracks not yet on the disc are written.
bool AppendsAudio(const CTessaroDoc& doc, DWORD options) {
  if ((options & DISCOPT_DAO) || !doc.m_pProjectType) return false;
  const WORD code = doc.m_pProjectType->wTypeCode;
  return (code == 2 || code == 19) && ReadSettingBool("Recorder", "Incremental Audio Write", TRUE);
}

// The disc requirement a track adds.
DWORD TrackRequirementFlag(const ZEB_TRACKINFO& t) {
  if (t.wTrackMode == TM_CDDA) return 0x02;
  if (t.wTrackMode >= 1 && t.wTrackMode <= 3 && t.wDataMode == 0) return 0x01;
  return 0x04;
}

// The disc image file's name and title; an existing file of that name stays until the new image is
// complete (the image is written under a temporary name and replaces it only then).
void AskImageFile(WRITE_JOB_PARAM& p) {
  CTessaroDoc& doc = *p.document;
  CString path = ProposeImageName(doc.GetPathName());
  CString description = doc.m_strDescription;
  if (ImageFileAsker asker = GetImageFileAsker(); asker && !asker(path, description))
    throw CMyException(CString(), 0);
  if (path.empty()) throw CMyException(CString(), 0);
  const size_t slash = path.rfind('/');
  if (path.find('.', slash == CString::npos ? 0 : slash + 1) == CString::npos) path += ".q9d";
  p.imageNames.assign(size_t(p.trackCount), CString());
  p.imageNames[0] = path;
  p.buildIntoImageNames = true;
  p.description = description;
  if (description != doc.m_strDescription) {  // the description typed in the dialog is the project's
    doc.m_strDescription = description;
    doc.SetModifiedFlag();
  }
  p.catalogNumber = GetAppSettings().m_upcEan;
}

// Every file the kept images' project would name is there (a cancelled write keeps only the tracks it
// finished).
bool KeptFilesExist(const WRITE_JOB_PARAM& p, const ZEB_TRACKINFO* table) {
  for (int i = p.firstTrack; i < p.trackCount; ++i) {
    const CString& image = size_t(i) < p.imageNames.size() ? p.imageNames[size_t(i)] : CString();
    const CString file = image.empty() ? CString(table[i].szSourceFile) : image;
    struct stat st;
    if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  }
  return true;
}

// What stays after the worker: the "CD_Images" entry of a finished image, kept track images and their
// project, and no temporary file.
void FinishWrite(WRITE_JOB_PARAM& p, const ZEB_TRACKINFO* table, int& result) {
  CTessaroDoc& doc = *p.document;
  const DWORD o = p.discOptions;
  if (o & DISCOPT_IMGFILE) {
    if (result == 1 && p.cancel.load() == 0 && !p.imageNames.empty()) {
      const CString& image = p.imageNames[0];
      AddToHistory(image.c_str());
      const int discType = table ? TrackTableDiscType(table, p.trackCount) : -1;
      const CString typeName = doc.m_pProjectType ? CString(doc.m_pProjectType->szDisplayName)
                                                  : LoadResString(IDS_DOC_DISC_TYPE_FIRST + UINT(std::max(discType, 0)));
      RecordDiscImage(image, CdImagesValue(typeName, discType, doc.m_strDescription));
    }
    return;
  }
  const bool kept = (o & DISCOPT_KEEP) != 0;
  if (result == 0 && !(p.resultBits & 1) && kept) DeleteTrackImageFiles(p);
  CAppSettings& settings = GetAppSettings();
  const bool projectDue = kept && settings.m_generateProject && result == 1 && table && KeptFilesExist(p, table);
  DeleteTrackTempFiles(p);
  if (projectDue && table) {
    if (WriteKeptImagesProject(p, table, settings.m_projectFileName)) AddToHistory(settings.m_projectFileName.c_str());
    else settings.m_generateProject = FALSE;
  }
}

// Runs the worker under the progress window; the worker is always released and joined.
void RunWorker(WRITE_JOB_PARAM& p, int style) {
  WriteWorker worker = GetWriteWorker();
  if (!worker) throw CMyException::FromId(IDS_WR_INTERNAL);
  WriteStartEvent start;
  std::thread thread;
  try {
    thread = std::thread([&] { worker(&p, &start); });
  } catch (const std::system_error&) {
    GetMessageService().Show({LoadResString(IDS_WR_NO_THREAD), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
    throw CMyException(CString(), 1);
  }
  const auto join = [&] {
    if (thread.joinable()) thread.join();
  };
  ProgressRunner runner = GetProgressRunner();
  // "Blank Screen": the screen goes black behind the progress window, which then wanders.
  struct GrayerScope {
    bool shown = false;
    ~GrayerScope() {
      if (shown) HideGrayer();
    }
  } grayer;
  if (GetAppSettings().m_blankScreen) {
    ShowGrayer();
    grayer.shown = true;
    RaiseProgressWander();
  }
  int shown = 0;
  if (runner) {
    try {
      shown = runner(p, start, join, style);
    } catch (...) {
      shown = 2;
    }
  } else {
    start.Set();
    join();
  }
  if (shown == 2) start.Abandon();  // no window came up: the worker stops waiting and fails
  join();
}

constexpr UINT IDS_WRITE_UNDER_WAY = 5171002;

}  // namespace

// The project is being written from here until the write is over (the recorder's state follows: the frame
// holds off sleep and device changes meanwhile).
class WriteUnderWay {
 public:
  explicit WriteUnderWay(CTessaroDoc& doc) : doc_(doc) {
    if (doc_.m_nWritesUnderWay++ == 0) SetWriting(TRUE);
  }
  ~WriteUnderWay() {
    if (--doc_.m_nWritesUnderWay == 0) SetWriting(FALSE);
  }
  WriteUnderWay(const WriteUnderWay&) = delete;
  WriteUnderWay& operator=(const WriteUnderWay&) = delete;

 private:
  CTessaroDoc& doc_;
};

bool CTessaroDoc::MayStartWrite() {
  if (!IsBeingWritten()) return true;
  GetMessageService().Show({LoadResString(IDS_WRITE_UNDER_WAY), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
  return false;
}

bool CTessaroDoc::MayChangeTrackList(bool tell) {
  if (!IsBeingWritten()) return true;
  if (tell) GetMessageService().Show({LoadResString(IDS_WRITE_UNDER_WAY), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
  return false;
}

int CTessaroDoc::WriteDisc(DWORD discOptions, DWORD speed, int copies) {
  // One write at a time: a second one asked while the first waits (for the drive, the disc) is refused.
  if (!MayStartWrite()) return 0;
  const ProjectHold project;  // the write is of this project, whatever the windows are asked meanwhile
  const WriteUnderWay written(*this);
  WRITE_JOB_PARAM p;
  if (discOptions & DISCOPT_IMGFILE) discOptions |= DISCOPT_KEEP | DISCOPT_NOOTF;
  const bool imgFile = (discOptions & DISCOPT_IMGFILE) != 0;
  const bool imgOnly = (discOptions & DISCOPT_IMGONLY) != 0;
  p.discOptions = discOptions;
  p.speed = speed;
  p.copies = copies;
  p.document = this;
  CAppSettings& settings = GetAppSettings();
  settings.SaveToRegistry();
  p.buildFlags = ComposeBuildFlags(discOptions, settings.m_finalizeMode);
  if (discOptions & DISCOPT_DAO) p.writePosition = 0;

  IRecordRoad* road = nullptr;
  if (!imgFile && !imgOnly) {
    road = GetRecordRoad();
    if (!road) {
      // Recording onto a disc needs the recording module.
      GetMessageService().Show({LoadResString(IDS_WR_RECORD_NOT_AVAILABLE), GetAppName(), MB_OK | MB_ICONINFORMATION});
      return 0;
    }
  }
  if (JobsVeto(p.buildFlags)) return 0;
  if (road && !road->Select()) {
    GetMessageService().Show({LoadResString(IDS_WR_NO_RECORDER_INTERFACE), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
    return 0;
  }
  // The recorder stays selected, and reserved once that is done, until the write is over.
  struct RecorderHold {
    IRecordRoad* road;
    bool reserved = false;
    ~RecorderHold() {
      if (!road) return;
      if (reserved) road->Release();
      road->Deselect();
    }
  } hold{road};

  SetCurrentWrite(&p);
  int result = 0;
  ZEB_TRACKINFO* table = nullptr;
  try {
    // The write's own table: nothing but the write rebuilds it until the write is over.
    p.trackCount = RebuildForWrite(&table, TRUE, p.buildFlags);
    p.table = table;
    if (road && table && AppendsAudio(*this, discOptions)) {
      LONG nextWritable = -1;
      p.firstTrack = std::clamp(road->TracksOnDisc(table, p.trackCount, nextWritable), 0, p.trackCount);
      if (p.firstTrack > 0) p.writePosition = nextWritable;
      if (p.firstTrack == p.trackCount && (discOptions & DISCOPT_CLSDSC)) {
        // Every track is on the disc already: only its session is closed.
        SetCurrentWrite(nullptr);
        road->CloseSession();
        DiscardJobs();
        return 1;
      }
    }
    if (p.trackCount <= p.firstTrack || !table) {
      if (discOptions & DISCOPT_WARNEMPTY)
        GetMessageService().Show({LoadResString(IDS_WR_EMPTY), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
      SetCurrentWrite(nullptr);
      DiscardJobs();
      return 0;
    }
    // A job that needs the disc written at once (its layout, e.g. entry points, depends on it) is not
    // written track at once, whatever the caller asked.
    if ((m_dwFixedSettings & TOS_DAO_ON) && !(discOptions & DISCOPT_DAO)) {
      GetMessageService().Show({LoadResString(IDS_WR_NEEDS_DAO), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
      SetCurrentWrite(nullptr);
      DiscardJobs();
      return 0;
    }
    const bool fixedPosition = (table[0].dwFlags & (TF_FILESYS | TF_WRPOS)) != 0;
    if (settings.m_finalizeMode == 1) p.requirementFlags |= 0x08;
    if (settings.m_finalizeMode == 2) p.requirementFlags |= 0x10;
    if (discOptions & DISCOPT_TSTONLY) p.requirementFlags |= 0x20;
    else if (discOptions & DISCOPT_TSTWR) p.requirementFlags |= 0x40;
    p.sizeRequired = GetTrackRunSize(table, p.trackCount, discOptions, nullptr, nullptr, 1, p.firstTrack);
    for (int i = p.firstTrack; i < p.trackCount; ++i) {
      const ZEB_TRACKINFO& t = table[i];
      if (t.dwFlags & TF_LEADIN) p.trackNumberBase = 0;
      if (t.dwFlags & TF_SESSION) {
        if (++p.sessionCounter == 2 && table[0].wTrackMode == TM_CDDA) p.discOptions |= DISCOPT_CDXTRA;
        else p.discOptions &= ~DWORD(DISCOPT_CDXTRA);
      }
      if (t.dwFlags & TF_MAKE_CDI) p.discOptions |= DISCOPT_CDI;
      p.requirementFlags |= TrackRequirementFlag(t);
    }
    // A job may claim a fixed write position: the last one the table's first record names.
    for (const ZEB_TRACKOPTION* o = table[0].pOptions; o; o = o->pNext)
      if (o->dwKind == TOK_WRITE_POSITION) p.writePosition = LONG(o->position.dwPosition);
    KeepTrackLists(p, table);
    if (!imgFile) AssignTrackFileNames(p, table);
    // Retry in the free-space question asks for the files again: the user may choose another folder.
    for (;;) {
      if (imgFile) {
        AskImageFile(p);
      } else {
        if (p.askImageFiles) AskWriteImageFiles(p, table);
        if ((p.discOptions & DISCOPT_KEEP)) DeleteTrackImageFiles(p);
      }
      const int answer = CheckFreeSpace(p, table);
      if (answer == IDRETRY) continue;
      if (answer == IDABORT || answer == IDCANCEL) throw CMyException(CString(), 0);
      break;
    }
    if (!p.anyTrackFile && imgOnly && !imgFile) throw CMyException(LoadResString(IDS_WR_NOTHING_TO_DO), 0);
    settings.SaveToRegistry();
    int style = 2;
    if (road) {
      if (!road->Reserve()) throw CMyException(CString(), 1);
      hold.reserved = true;
      if (!road->DiscStep(p, fixedPosition)) throw CMyException(CString(), 0);
      style = road->RecorderCount() > 1 ? 4 : 3;
    }
    RunWorker(p, style);
    result = p.result;
  } catch (const CMyException& e) {
    result = 0;
    if (!e.m_strMessage.empty())
      GetMessageService().Show({e.m_strMessage, GetAppName(),
                                MB_OK | (e.m_nShow ? MB_ICONEXCLAMATION : MB_ICONINFORMATION)});
    if (!e.m_nShow) p.cancel = 1;
  }
  FinishWrite(p, table, result);
  if (p.cancel.load()) result = 0;  // a cancelled write did not write what was asked for
  SetCurrentWrite(nullptr);
  DiscardJobs();
  return result;
}

bool CTessaroDoc::VetoWrite(DWORD request) {
  if (!MayStartWrite()) return true;
  return JobsVeto(request);
}

bool CTessaroDoc::JobsVeto(DWORD request) {
  for (CCDJob* job : m_jobs) {
    if (!job) {
      GetMessageService().Show({LoadResString(IDS_WR_INTERNAL), GetAppName(), MB_OK | MB_ICONSTOP});
      return true;
    }
  }
  DWORD status = 0;
  CCDJob* notReady = PrepareBuildJobs(request, &status);
  if (notReady && (status & 0x2)) Host().ShowJob(notReady);
  return notReady != nullptr;
}

void CTessaroDoc::OnMakeDiscImageFile() {
  if (m_jobs.empty() || !MayStartWrite()) return;
  IDocumentHost& host = Host();
  host.NotifyWizard(3, 1);
  host.DeactivateActiveJob();
  host.SaveInfoPanel();
  if (VetoWrite(kImageCommandRequest)) return;
  WriteDisc(kMakeImageFileOptions, 0, 0);
}
