#include "TessaroDoc.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "AppMessages.h"
#include "AppSettings.h"
#include "AppState.h"
#include "DocFileHelpers.h"
#include "MessageService.h"
#include "PathStrings.h"
#include "PrivateDraft.h"
#include "ProjectFrame.h"
#include "ProjectHold.h"
#include "ProjectTypes.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "TempFiles.h"
#include "TextFormat.h"
#include "inifile.h"

using namespace docfile;

namespace {

CTessaroDoc* g_doc = nullptr;
IDocumentHost* g_host = nullptr;
bool g_projectLoading = false;

std::function<void(int)>& SaveStageHook() {
  static std::function<void(int)> hook;
  return hook;
}

void SaveStage(int stage) {
  if (SaveStageHook()) SaveStageHook()(stage);
}

std::function<CCDJob*(const CString&)>& LayerJobMaker() {
  static std::function<CCDJob*(const CString&)> maker;
  return maker;
}

// The user's documents folder, else the home folder; empty without either.
CString UsersDocumentsFolder() {
  char folder[MAX_PATH];
  if (GetShellFolderPath(nullptr, folder, CSIDL_PERSONAL, FALSE)) return folder;
  return GetShellFolderPath(nullptr, folder, CSIDL_PROFILE, FALSE) ? CString(folder) : CString();
}

bool MakeFolders(const CString& path) {
  if (path.empty()) return false;
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    CString part = path.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return FolderExists(path);
}

}  // namespace

namespace docfile {

// pattern with its first "%s" replaced by arg.
CString FormatWith(const CString& pattern, const CString& arg) {
  CString out = pattern;
  size_t at = out.find("%s");
  if (at != CString::npos) out.replace(at, 2, arg);
  return out;
}

bool EndsWithNoCase(const CString& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

bool FileExists(const CString& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const CString& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderWritable(const CString& path) { return FolderExists(path) && access(path.c_str(), W_OK | X_OK) == 0; }

void SetProjectLoading(bool loading) { g_projectLoading = loading; }

}  // namespace docfile

bool IsProjectLoading() { return g_projectLoading; }
void SetLayerJobMaker(std::function<CCDJob*(const CString& libraryPath)> maker) {
  LayerJobMaker() = std::move(maker);
}

CTessaroDoc::CTessaroDoc() { g_doc = this; }

CTessaroDoc::~CTessaroDoc() {
  for (CCDJob* job : m_jobs)
    if (job != GetDataDiscJob()) delete job;
  m_jobs.clear();
  delete m_pLayerJob;
  delete GetDataDiscJob();
  FreeTrackTable();
  RemoveUnusedProjectFolder();  // a new project's folder that was never saved into does not stay behind
  if (g_doc == this) g_doc = nullptr;
}

CTessaroDoc* CTessaroDoc::GetDoc() { return g_doc; }
void CTessaroDoc::SetHost(IDocumentHost* host) { g_host = host; }

IDocumentHost& CTessaroDoc::Host() {
  static IDocumentHost none;
  return g_host ? *g_host : none;
}

void CTessaroDoc::SetSaveStageHook(std::function<void(int)> hook) { SaveStageHook() = std::move(hook); }

void CTessaroDoc::SetPathName(const CString& path, BOOL addToRecent) {
  m_strPathName = path;
  m_strProposedPath.clear();
  CString name;
  GetPathFileName(path, name);
  m_strTitle = name;
  if (addToRecent) Host().AddToRecentFiles(path);
}

void CTessaroDoc::SetModifiedFlag(BOOL modified) {
  m_bModified = modified;
  if (modified) ++m_dwModificationCount;
}

void CTessaroDoc::NotifyJobs(int code, int value) {
  for (CCDJob* job : m_jobs) job->Notify(code, value);
  if (m_pLayerJob) m_pLayerJob->Notify(code, value);
}

// ---------------------------------------------------------------------------------------------------
// New

BOOL CTessaroDoc::MakeProjectFolder(const CString& name, CString& projectFile) {
  projectFile.clear();
  if (name.empty()) return FALSE;
  CAppSettings& settings = GetAppSettings();
  CString folder = settings.m_imageBase;
  AppendToPath(folder, name.c_str());
  // The name's extension goes (a dot in a folder above is no extension).
  size_t dot = folder.rfind('.');
  size_t slash = folder.rfind('/');
  if (dot != CString::npos && (slash == CString::npos || dot > slash)) folder.resize(dot);
  bool made = false;
  if (!FolderExists(folder)) {
    made = MakeFolders(folder);
    if (!made)
      AppMessageBox(FormatMessageText(LoadResString(IDS_DOC_ERROR_CREATING_FOLDER), {folder}).c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
  }
  // Whoever may write the image base could have made the folder first or put a link at its name: only a
  // folder of the user's own is taken, and the marker goes into it through its descriptor.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  const bool own = dir >= 0 && ::fstat(dir, &st) == 0 && st.st_uid == getuid();
  if (own && made) {
    CString marker = folder;
    AppendToPath(marker, kProjectFolderMarker);
    const int fd = ::openat(dir, kProjectFolderMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // The text is a courtesy: an empty marker marks the folder as well.
      [[maybe_unused]] const ssize_t written = ::write(fd, marker.data(), marker.size());
      ::close(fd);
    }
  }
  if (dir >= 0) ::close(dir);
  if (!own && FolderExists(folder))
    AppMessageBox(FormatPercentS(LoadResString(IDS_DOC_FOLDER_NOT_OWN), {folder}).c_str(), MB_OK | MB_ICONEXCLAMATION);
  if (own && FolderWritable(folder))
    settings.m_imageFolder = folder;
  else
    folder = UsersDocumentsFolder();  // the project file is proposed there, never at the root
  settings.SaveDirectories(nullptr, "Directories");
  projectFile = folder;
  AddBackslash(projectFile);
  projectFile += name;
  AddFileExtension(projectFile, ".CPJ");
  return TRUE;
}

void CTessaroDoc::MakeLayerJob() {
  if (m_pLayerJob || !LayerJobMaker()) return;
  CString library = GetAppSettings().m_programFolder;
  AppendToPath(library, kLayerLibraryName);
  if (!FileExists(library)) return;
  std::unique_ptr<CCDJob> job(LayerJobMaker()(library));
  if (!job) return;
  static ZEB_PLUGINFO noType;  // an empty type id
  job->SetCallbacks(GetHostCallbacks());
  CWnd* window = job->Init(Host().MainWindow(), Host().JobPane(), &noType, JOBMODE_LAYER);
  if (!window) return;
  job->m_pWnd = window == NoJobWindow() ? nullptr : window;
  job->New();
  job->m_pTypeInfo = job->GetPlugInfo();
  m_pLayerJob = job.release();
}

BOOL CTessaroDoc::OnNewDocument(ZEB_PLUGINFO* type) {
  IDocumentHost& host = Host();
  AppState& app = GetAppState();
  const bool startup = app.startingUp.exchange(false);
  UINT command = ID_TRACK_LIST;
  host.BeginWaitCursor();
  if (!type) {
    type = m_pPendingType;
    m_pPendingType = nullptr;
  }
  m_strDescription.clear();

  ZEB_PLUGINFO* list = nullptr;
  auto done = [&](BOOL result) {
    FreeTypeList(list);
    host.EndWaitCursor();
    return result;
  };
  auto frameworkNew = [&] {
    DeleteContents();
    m_bModified = FALSE;
  };

  CString projectName;
  if (type || app.wizardMode) {
    frameworkNew();
  } else if (startup && !ReadSettingBool("General", "Show New Box at Startup", TRUE)) {
    type = FindProjectType(app.startupProjectType.c_str());
    if (!type) {
      for (ZEB_PLUGINFO* p = GetProjectTypeList(); p && !type; p = p->pNext)
        if (p->bEnabled) type = p;
    }
    frameworkNew();
  } else {
    list = BuildNewProjectList(GetProjectTypeList());
    if (startup) host.WaitSplash(2000);
    BOOL showAtStartup = ReadSettingBool("General", "Show New Box at Startup", TRUE);
    ZEB_PLUGINFO* selected = nullptr;
    int result = host.RunNewProjectDialog(list, showAtStartup, selected, projectName);
    if (result == IDocumentHost::kNewProjectOpen) {
      FreeTypeList(list);
      list = nullptr;
      host.RunFileOpen();
      return done(TRUE);
    }
    if (result != IDOK || !selected) return done(FALSE);
    WriteSettingBool("General", "Show New Box at Startup", showAtStartup);
    if (!(selected->dwFlags & (PIF_HISTORY | PIF_TEMPLATE))) {
      app.startupProjectType = selected->szTypeId;
      GetAppSettings().m_initialPlugin = selected->szTypeId;
      WriteSetting("General", "Initial Plugin", selected->szTypeId);
    }
    if (selected->dwFlags & PIF_HISTORY) {
      CString file = selected->pszHistoryFile ? selected->pszHistoryFile : "";
      if (OnOpenDocument(file.c_str())) NameAfterOpen(file);
      return done(TRUE);
    }
    type = selected;
    frameworkNew();
  }

  CString path;
  if (!projectName.empty() && MakeProjectFolder(projectName, path)) m_strCreationPath = path;
  // The new project's file does not exist until it is saved: it joins the recently used list then.
  if (!path.empty())
    SetPathName(path, FALSE);
  else
    NameUntitled();
  MakeLayerJob();

  if (type && (type->dwFlags & PIF_TEMPLATE)) {
    CString file = type->pszHistoryFile ? type->pszHistoryFile : "";
    BOOL opened = OnOpenDocument(file.c_str());
    if (opened && !path.empty()) SetPathName(path, FALSE);
    return done(opened);
  }

  if (type) {
    ZEB_PLUGINFO* found = FindProjectType(type->szTypeId);
    if (found) {
      if ((found->dwFlags & (PIF_FIRSTJOB_ON_NEW | PIF_SHOW_JOB | PIF_EXCLUSIVE)) ||
          !(found->dwCombination & PIC_SEVERAL)) {
        if (!CreateJob(found, host.MainWindow(), host.JobPane(), -1, 0, TRUE, JOBMODE_NEW))
          return done(startup ? TRUE : FALSE);
      }
      m_pProjectType = found;
    }
  }

  if (m_jobs.size() == 1) {
    CCDJob* job = m_jobs.front();
    if (job->m_wTypeCode == 9 || job->m_wTypeCode == 20 || job->m_wTypeCode == 26) command = ID_RECORD;
    if (job->m_pTypeInfo && (job->m_pTypeInfo->dwFlags & (PIF_SHOW_JOB | PIF_EXCLUSIVE))) {
      int count = job->GetTracks(nullptr, job->m_nFirstTrackNumber);
      std::vector<ZEB_TRACKINFO> records(size_t(count > 0 ? count : 1));
      for (ZEB_TRACKINFO& r : records) InitTrackRecord(&r);
      job->GetTracks(records.data(), job->m_nFirstTrackNumber);
      if (!(records[0].dwFlags & TF_SHOW_TRACKLIST)) command = ID_NEXT_JOB;
    }
  }
  m_dwForcedSettings = 0;
  m_dwTrackStateRefreshed = 0;
  SetModifiedFlag(FALSE);  // the first job of a new project is nothing to save yet
  host.RefillTrackList();  // the new project's jobs are in the track list and its views
  host.PostProjectCommand(command);
  NotifyJobs(JOBNOTIFY_PROJECT, JOBNOTIFY_NEW);
  return done(TRUE);
}

// ---------------------------------------------------------------------------------------------------
// Save

namespace {

// True when a project may be written at path: nothing is there, or what is there is a project file as
// Open takes one (empty, beginning with the project's section line, or holding its job lines). A disc
// image or any other file at that name stays as it is.
bool MayHoldProject(const CString& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;  // the link is replaced, never followed
  ProjectFrame frame;
  switch (ReadProjectFrame(path.c_str(), frame)) {
    case RegularFileStatus::kMissing: return true;
    case RegularFileStatus::kNotRegular: return true;  // refused by the write itself, with its message
    case RegularFileStatus::kOk: return frame.empty || frame.beginsWithSection || !frame.JobLine(1).empty();
    default: return false;  // what cannot be read cannot be told to be a project
  }
}

}  // namespace

BOOL CTessaroDoc::WriteProjectFrame(const CString& writePath, const CString& targetPath) {
  std::FILE* f = std::fopen(writePath.c_str(), "wb");
  if (!f) return FALSE;
  Host().SaveInfoPanel();
  CString text = ProjectFileHead();
  // Every value stays on its line; the description is kept as it will read back.
  text += "Description=" + FrameValue(m_strDescription, kProjectValueBytes, &m_strDescription) + "\r\n";
  if (m_pProjectType) text += "Plugin=" + OneLineText(m_pProjectType->szTypeId) + "\r\n";
  if (strcasecmp(targetPath.c_str(), m_strCreationPath.c_str()) != 0) {
    CString folder;
    GetPathFolder(m_strCreationPath, folder);
    // A folder that no line can carry is left out rather than written as another folder's name.
    if (IsOneLine(folder)) text += "Image Folder=" + FrameValue(folder, folder.size()) + "\r\n";
  }
  int n = 0;
  for (CCDJob* job : m_jobs) {
    text += "Job" + std::to_string(++n) + "=" + OneLineText(job->GetTypeId()) + " " +
            std::to_string(int(job->m_hInstance)) + "\r\n";
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  WriteTrackList(f, FALSE);
  ok = ok && !std::ferror(f);
  ok = (std::fclose(f) == 0) && ok;
  return ok ? TRUE : FALSE;
}

BOOL CTessaroDoc::WriteProjectFile(const CString& path, int* placeError) {
  if (placeError) *placeError = 0;
  // The jobs write their sections by name into a draft in the user's own temporary folder; the draft
  // replaces the old file only when every part of it was written, so the old file stays whole until then.
  if (path.empty()) return FALSE;
  CPrivateDraft draft("SAV");
  const CString& temp = draft.Path();
  if (temp.empty()) return FALSE;
  BOOL ok = WriteProjectFrame(temp, path);
  if (ok) SaveStage(1);
  if (ok) ok = GetAppSettings().SaveRecorderSection(temp.c_str(), kProjectOptionsSection) && FileExists(temp);
  if (ok) SaveStage(2);
  CCDJob* dataDisc = GetDataDiscJob();
  for (CCDJob* job : m_jobs)
    if (ok && job != dataDisc && !job->Save(temp.c_str())) ok = FALSE;
  if (ok && m_pLayerJob && !m_pLayerJob->Save(temp.c_str())) ok = FALSE;
  if (ok && dataDisc && !dataDisc->Save(temp.c_str())) ok = FALSE;
  if (CCDJob* active = Host().ActiveJob()) active->SetInstance(active->m_hInstance);
  if (ok) SaveStage(3);
  if (ok) {
    ok = draft.PutInPlace(path);
    if (!ok && placeError) *placeError = errno;
  }
  if (ok) SaveStage(4);
  return ok;
}

BOOL CTessaroDoc::OnSaveDocument(const char* pathArg) {
  IDocumentHost& host = Host();
  const CString path = pathArg ? pathArg : "";
  if (!MayHoldProject(path)) {
    AppMessageBox((path + "\n\n" + LoadResString(IDS_DOC_NOT_A_PROJECT_TARGET)).c_str(), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  bool overLossFile = false;
  if (!MaySaveOver(path, &overLossFile)) return FALSE;
  host.BeginWaitCursor();
  host.SetStatusText(FormatWith(LoadResString(IDS_DOC_SAVING), path));
  int placeError = 0;
  if (!WriteProjectFile(path, &placeError)) {
    // Why the file could not be put at its name (a device or FIFO there, a name changed meanwhile) is said.
    if (placeError != 0)
      AppMessageBox((LoadResString(IDS_DOC_SAVE_ERROR) + "\n\n" + path + "\n" + GetOutputErrorText(placeError)).c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
    else
      AppMessageBoxId(IDS_DOC_SAVE_ERROR, MB_OK | MB_ICONEXCLAMATION);
    host.SetStatusText(CString());
    host.EndWaitCursor();
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  // The file read with losses now holds what the project holds (a new file in its place): nothing more to ask.
  if (overLossFile) m_lossFile = LossFile();
  if (!EndsWithNoCase(path, ".tmp")) AddToHistory(path.c_str());
  host.SetStatusText(CString());
  host.EndWaitCursor();
  return TRUE;
}

// ---------------------------------------------------------------------------------------------------
// Close and the framework's commands

void CTessaroDoc::DeleteContents() {
  IDocumentHost& host = Host();
  host.DeactivateActiveJob();
  host.LeaveDeviceView();
  CCDJob* dataDisc = GetDataDiscJob();
  for (CCDJob* job : m_jobs)
    if (job != dataDisc) delete job;
  m_jobs.clear();
  delete m_pLayerJob;
  m_pLayerJob = nullptr;
  m_pFirstJob = m_pLastJob = nullptr;
  m_pProjectType = nullptr;
  m_pMainTrack = nullptr;
  m_pLastDropType = nullptr;
  delete GetDataDiscJob();
  SetDataDiscJob(nullptr);
  // The table's records name the jobs just deleted.
  FreeTrackTable();
  host.RefillTrackList();
  ClearTrackTableState();
  m_bLayoutApplied = FALSE;
  m_dwForcedSettings = 0;
  m_dwTrackStateRefreshed = 0;
  m_wOriginalTypeCode = 6;
  m_lossFile = LossFile();
  GetAppSettings().m_imageFolder = GetAppSettings().m_imageBase;
  RemoveUnusedProjectFolder();
}

void CTessaroDoc::RemoveUnusedProjectFolder() {
  if (!m_strCreationPath.empty() && !FileExists(m_strCreationPath)) {
    CString folder;
    GetPathFolder(m_strCreationPath, folder);
    bool onlyMarker = true;
    bool hasMarker = false;
    if (DIR* dir = opendir(folder.c_str())) {
      while (dirent* e = readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        if (!std::strcmp(e->d_name, kProjectFolderMarker))
          hasMarker = true;
        else
          onlyMarker = false;
      }
      closedir(dir);
      if (onlyMarker && hasMarker) {
        CString marker = folder;
        AppendToPath(marker, kProjectFolderMarker);
        std::remove(marker.c_str());
        rmdir(folder.c_str());
        m_strCreationPath.clear();
      }
    }
  }
}

void CTessaroDoc::ClearTrackTableState() {
  m_pMainTrack = nullptr;
  m_nMainTrackInJob = m_nMainTrackIndex = 0;
  m_dwFixedSettings = 0;
  m_bDiscChange = m_bPregap = m_bMultiSession = m_bCacheWithDao = FALSE;
}

void CTessaroDoc::PrepareFrameClose() { Host().DeactivateActiveJob(); }

BOOL CTessaroDoc::SaveModified() {
  if (!m_bModified) return TRUE;
  CString name = m_strPathName.empty() ? m_strTitle : m_strPathName;
  if (name.empty()) name = LoadResString(IDS_DOC_UNTITLED);  // the contents of a template have no name
  MessageRequest request;
  request.text = FormatMessageText(LoadResString(IDS_DOC_ASK_TO_SAVE), {name});
  request.caption = GetAppName();
  request.type = MB_YESNOCANCEL | MB_ICONEXCLAMATION;
  switch (GetMessageService().Show(request)) {
    case IDYES: return FileSave();
    case IDNO: return TRUE;
    default: return FALSE;
  }
}

BOOL CTessaroDoc::FileNew() {
  if (!MayLeaveProject() || !SaveModified()) return FALSE;
  return OnNewDocument();
}

BOOL CTessaroDoc::FileOpen(const char* path) {
  if (!MayLeaveProject() || !SaveModified()) return FALSE;
  // The open project is kept in a snapshot file, so that a project file whose jobs cannot load leaves
  // it as it was.
  CString snapshot;
  if (!m_jobs.empty()) {
    CString name;
    const CString folder = GetTempPath();
    if (!folder.empty() && RegisterTempFile(folder.c_str(), "OPN", 0, name, 0)) snapshot = name;
    if (!snapshot.empty() && !WriteProjectFile(snapshot)) {
      std::remove(snapshot.c_str());
      snapshot.clear();
    }
  }
  const CString oldPath = m_strPathName, oldTitle = m_strTitle, oldCreation = m_strCreationPath;
  const CString oldDescription = m_strDescription, oldProposed = m_strProposedPath;
  const BOOL oldModified = m_bModified;
  const WORD oldOriginal = m_wOriginalTypeCode;
  const LossFile oldLossFile = m_lossFile;

  m_bOpenReplacedContents = FALSE;
  BOOL opened = OnOpenDocument(path);
  if (opened) NameAfterOpen(path ? path : "");
  // A template's contents come untitled: the next Save never writes them over the file open before.
  if (m_bTemplateLoaded) {
    NameUntitled();
    m_strCreationPath.clear();
  }
  if (!opened && m_bOpenReplacedContents && !m_bTemplateLoaded) {
    if (!snapshot.empty() && OnOpenDocument(snapshot.c_str())) {
      m_strPathName = oldPath;
      m_strProposedPath = oldProposed;
      m_strTitle = oldTitle;
      m_strCreationPath = oldCreation;
      m_strDescription = oldDescription;
      m_wOriginalTypeCode = oldOriginal;
      m_lossFile = oldLossFile;
      m_bModified = oldModified;
    } else {
      // As the framework does: a new, untitled project.
      DeleteContents();
      m_bModified = FALSE;
      NameUntitled();
    }
  }
  if (!snapshot.empty()) std::remove(snapshot.c_str());
  return opened;
}

BOOL CTessaroDoc::FileSave() {
  if (m_strPathName.empty()) return FileSaveAs();
  if (!m_strCreationPath.empty() && m_strCreationPath == m_strPathName) {
    BOOL saved = FileSaveAs();
    if (FileExists(m_strCreationPath)) m_strCreationPath.clear();
    return saved;
  }
  CString path = m_strPathName;
  if (!OnSaveDocument(path.c_str())) return FALSE;
  SetPathName(path);
  return TRUE;
}

CString ProjectSaveName(const CString& name) {
  CString path = name;
  if (!EndsWithNoCase(path, ".cpj") && !EndsWithNoCase(path, ".cpt")) AddFileExtension(path, ".CPJ");
  return path;
}

BOOL CTessaroDoc::FileSaveAs() {
  CString path;
  CString description = m_strDescription;
  const CString& current = m_strPathName.empty() ? m_strProposedPath : m_strPathName;
  if (!Host().RunSaveAsDialog(current, LoadResString(IDS_DOC_SAVE_FILTER), path, description))
    return FALSE;
  m_strDescription = description;
  path = ProjectSaveName(path);
  if (!OnSaveDocument(path.c_str())) return FALSE;
  SetPathName(path);
  return TRUE;
}

BOOL CTessaroDoc::CloseDocument() {
  if (!MayLeaveProject() || !SaveModified()) return FALSE;
  DeleteContents();
  m_bModified = FALSE;
  m_strPathName.clear();
  m_strProposedPath.clear();
  m_strTitle.clear();
  return TRUE;
}

void CTessaroDoc::NameAfterOpen(const CString& path) {
  SetPathName(path);  // the recently used list and the title
  if (!m_bOpenedImage) return;
  m_strPathName.clear();
  m_strProposedPath = path;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot != CString::npos && (slash == CString::npos || dot > slash)) m_strProposedPath.resize(dot);
  m_strProposedPath += ".CPJ";
}

void CTessaroDoc::NameUntitled() {
  m_strPathName.clear();
  m_strProposedPath.clear();
  m_strTitle = LoadResString(IDS_DOC_UNTITLED);
}

void AddToHistory(const char* path) {
  if (!path) return;
  CAppSettings& settings = GetAppSettings();
  const int size = settings.m_historySize;
  for (int i = 0; i < size; ++i) {
    CString value;
    ReadSetting("History", std::to_string(i).c_str(), "", value);
    if (strcasecmp(value.c_str(), path) == 0) return;
  }
  WriteSetting("History", std::to_string(unsigned(settings.m_historyNext)).c_str(), path);
  if (size != 0) settings.m_historyNext = (settings.m_historyNext + 1) % size;
}

void InstallDocumentHooks() {
  AppHooks& hooks = GetAppHooks();
  hooks.fileNew = [](bool) {
    if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->FileNew();
  };
  hooks.openFile = [](const std::string& path) {
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    return doc && doc->FileOpen(path.c_str());
  };
}
