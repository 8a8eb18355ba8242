// The document's Open flow: the project file read once, its settings file, the jobs of its job lines and
// their loads, with the project's folder as the working folder.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppMessages.h"
#include "MessageService.h"
#include "AppSettings.h"
#include "AppState.h"
#include "DocFileHelpers.h"
#include "FileOps.h"
#include "IniReadSnapshot.h"
#include "PathStrings.h"
#include "PrivateDraft.h"
#include "ProjectEncoding.h"
#include "ProjectFrame.h"
#include "ProjectTypes.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "TessaroDoc.h"

using namespace docfile;

namespace {

// A settings file named by a project is a few kilobytes; anything much larger is not one.
constexpr size_t kMaxConfigBytes = size_t(1) << 20;
// Job lines named in the message about lines that made no job.
constexpr int kListedLines = 20;

CString AbsolutePath(const CString& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  CString absolute = cwd;
  AppendToPath(absolute, path.c_str());
  return absolute;
}

// The job's tracks that are not lead-in records.
int CountTracks(CCDJob* job, int firstTrackNumber) {
  int count = job->GetTracks(nullptr, firstTrackNumber);
  if (count <= 0) count = 1;
  std::vector<ZEB_TRACKINFO> records(static_cast<size_t>(count));
  for (ZEB_TRACKINFO& r : records) InitTrackRecord(&r);
  job->GetTracks(records.data(), firstTrackNumber);
  int tracks = 0;
  for (const ZEB_TRACKINFO& r : records)
    if (!(r.dwFlags & TF_LEADIN)) ++tracks;
  return tracks;
}

// Tells which job could not read its section: its line and type. The data-disc job of a file system
// that another job owns goes by its owner's line.
void ReportJobNotRead(const CString& path, CCDJob* job, const std::vector<std::pair<CCDJob*, int>>& made) {
  int line = 0;
  int ownerLine = 0;
  for (const auto& [j, n] : made) {
    if (j == job) line = n;
    if (job->m_pFSOwner && j == job->m_pFSOwner) ownerLine = n;
  }
  if (!line) line = ownerLine;
  CString name = job->GetTypeDisplayName();
  if (name.empty()) name = job->GetTypeId();
  // The file's path above the text: at start-up nothing else says which project it was.
  AppMessageBox((path + "\n\n" + FormatMessageText(LoadResString(IDS_DOC_JOB_NOT_READ), {std::to_string(line), name})).c_str(),
                MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

void CTessaroDoc::LoadConfigFile(const CString& config) {
  // Named by the project: read only when it is a regular file, never a FIFO or device to block on.
  RegularFileStatus status;
  const int fd = OpenRegularFile(config.c_str(), &status);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_size > off_t(kMaxConfigBytes))) status = RegularFileStatus::kTooLarge;
  if (fd < 0 || status != RegularFileStatus::kOk) {
    if (fd >= 0) close(fd);
    if (status == RegularFileStatus::kMissing) return;  // nothing to load, as with an empty file
    const UINT id = status == RegularFileStatus::kNotRegular ? IDS_DOC_CONFIG_NOT_REGULAR : IDS_DOC_CONFIG_UNREADABLE;
    AppMessageBox(FormatMessageText(LoadResString(id), {config}).c_str(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Read through the descriptor checked above, so that the name cannot be swapped for a FIFO meanwhile.
  const CString held = "/proc/self/fd/" + std::to_string(fd);
  GetAppSettings().Load(access(held.c_str(), R_OK) == 0 ? held.c_str() : config.c_str(), FALSE);
  close(fd);
}

void CTessaroDoc::LoadProjectFrame(const ProjectFrame& frame, const CString& folder) {
  CAppSettings& settings = GetAppSettings();
  if (!frame.unreadLines.empty()) {
    NoteOpenLoss();
    CString listed;
    for (size_t i = 0; i < frame.unreadLines.size() && i < size_t(kListedLines); ++i)
      listed += "\n" + frame.unreadLines[i];
    if (frame.unreadLines.size() > size_t(kListedLines)) listed += "\n...";
    AppMessageBox(FormatMessageText(LoadResString(IDS_DOC_FRAME_LINES_LEFT_OUT), {listed}).c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
  }
  CString config = frame.Value("Config");
  if (!config.empty()) {
    if (config[0] != '/' && !folder.empty()) config = folder + "/" + config;
    LoadConfigFile(config);
  }
  m_strDescription = frame.Value("Description", kProjectValueBytes);
  settings.m_upcEan = frame.Value("UPCEAN", kProjectValueBytes);
  CString plugin = frame.Value("Plugin", kProjectValueBytes);
  m_pProjectType = plugin.empty() ? nullptr : FindProjectType(plugin.c_str());
  CString original = frame.Value("Original Plugin", kProjectValueBytes);
  ZEB_PLUGINFO* originalType = original.empty() ? nullptr : FindProjectType(original.c_str());
  m_wOriginalTypeCode = originalType ? originalType->wTypeCode : 6;
  CString imageFolder = frame.Value("Image Folder");
  if (!imageFolder.empty() && imageFolder[0] != '/' && !folder.empty()) imageFolder = folder + "/" + imageFolder;
  // Taken for this session only: a folder named by a project file is not stored in the registry.
  if (FolderWritable(imageFolder)) settings.m_imageFolder = imageFolder;
}

int CTessaroDoc::MakeJobsFromLines(const ProjectFrame& frame, std::vector<std::pair<CCDJob*, int>>& made) {
  IDocumentHost& host = Host();
  int lines = 0;
  int tracks = 0;
  int stoppedAt = 0;
  CString leftOut;
  int leftOutCount = 0;
  for (int n = 1;; ++n) {
    const CString value = frame.JobLine(n);
    if (value.empty()) break;
    if (n > kMaxJobLines) {
      stoppedAt = n;
      break;
    }
    CCDJob* job = CreateJobFromText(value.c_str(), host.MainWindow(), host.JobPane(), -1, lines, JOBMODE_OPEN);
    ++lines;
    if (!job) {
      if (++leftOutCount <= kListedLines) leftOut += "\nJob" + std::to_string(n) + "=" + value;
      continue;
    }
    // A project holds at most 99 tracks: a job that would go beyond goes again, and so do the lines after.
    tracks += CountTracks(job, lines);
    if (tracks > kMaxTracks) {
      DeleteJob(job);
      stoppedAt = n;
      break;
    }
    made.emplace_back(job, n);
  }
  if (leftOutCount > 0 || stoppedAt > 0) NoteOpenLoss();
  if (leftOutCount > kListedLines) leftOut += "\n...";
  if (leftOutCount > 0)
    AppMessageBox(FormatMessageText(LoadResString(IDS_DOC_JOB_LINES_LEFT_OUT), {leftOut}).c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
  if (stoppedAt > 0)
    AppMessageBox(FormatMessageText(LoadResString(IDS_DOC_TOO_MANY_JOBS), {std::to_string(stoppedAt)}).c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
  return lines;
}

namespace {
// A message about a file that does not say which: the file's path above the text.
CString TextNamingFile(const CString& path, UINT id) { return path + "\n\n" + LoadResString(id); }
}  // namespace

BOOL CTessaroDoc::OnOpenDocument(const char* pathArg) {
  IDocumentHost& host = Host();
  // The jobs load by this path while the working folder is the project's folder.
  const CString path = AbsolutePath(pathArg ? pathArg : "");
  UINT command = ID_TRACK_LIST;
  m_bTemplateLoaded = FALSE;
  const bool isImage = EndsWithNoCase(path, ".q9d");
  ProjectFrame frame;
  RegularFileStatus status;
  if (isImage) {
    const int fd = OpenRegularFile(path.c_str(), &status);
    if (fd >= 0) close(fd);
  } else {
    status = ReadProjectFrame(path.c_str(), frame);
  }
  const bool missing = status == RegularFileStatus::kMissing;
  if (missing) {
    const MessageRequest ask{TextNamingFile(path, IDS_DOC_FILE_MISSING_CREATE), GetAppName(), MB_YESNO | MB_ICONQUESTION};
    if (GetMessageService().Show(ask) != IDYES) return FALSE;
  } else if (status != RegularFileStatus::kOk) {
    // Refused before anything of the open project changes.
    const UINT id = status == RegularFileStatus::kNotRegular ? IDS_DOC_NOT_REGULAR : IDS_DOC_UNREADABLE;
    AppMessageBox(FormatMessageText(LoadResString(id), {path}).c_str(), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  // A project file written in the Windows code page is read through a UTF-8 copy of it: the frame, the
  // options and every job's section read the copy, everything else (messages, History, the working folder)
  // goes by the file's own path.
  CString readPath = path;
  std::optional<CPrivateDraft> utf8Copy;
  if (!missing && !isImage && ini::IsWindows1252File(path.c_str())) {
    utf8Copy.emplace("CNV");
    const CString& copy = utf8Copy->Path();
    ProjectFrame converted;
    if (!copy.empty() && CopyWindows1252AsUtf8(path.c_str(), copy.c_str()) &&
        ReadProjectFrame(copy.c_str(), converted) == RegularFileStatus::kOk) {
      frame = std::move(converted);
      readPath = copy;
    }
  }
  // A foreign file is refused before anything of the open project changes.
  if (!missing && !isImage && frame.JobLine(1).empty() && !frame.empty && !frame.beginsWithSection) {
    AppMessageBox(TextNamingFile(path, IDS_DOC_NOT_A_PROJECT).c_str(), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }

  DeleteContents();
  m_bOpenReplacedContents = TRUE;
  m_bOpenLosses = false;
  m_bOpening = true;
  struct OpeningEnds {
    bool& opening;
    ~OpeningEnds() { opening = false; }
  } openingEnds{m_bOpening};
  m_bOpenedImage = isImage;
  host.BeginWaitCursor();
  host.SetStatusText(FormatWith(LoadResString(IDS_DOC_LOADING), path));
  CString folder;
  GetPathFolder(path, folder);
  // Relative paths in the jobs' sections are the project folder's.
  CCurDirSaver workingFolder(folder.c_str());
  auto fail = [&] {
    host.SetStatusText(CString());
    host.EndWaitCursor();
    return FALSE;
  };

  // The recorder options and every job read their sections from one reading of the file.
  IniReadSnapshot projectText(readPath.c_str());
  std::vector<std::pair<CCDJob*, int>> made;
  if (isImage) {
    CreateJobFromText("CDIMG 0", host.MainWindow(), host.JobPane(), -1, 0, JOBMODE_OPEN);
    m_pProjectType = FindProjectType("CDIMG");
  } else if (!missing) {
    LoadProjectFrame(frame, folder);
    GetAppSettings().LoadRecorderSection(readPath.c_str(), kProjectOptionsSection);
    if (MakeJobsFromLines(frame, made) == 0) SetModifiedFlag(FALSE);
  }

  const bool startup = GetAppState().startingUp.exchange(false);
  CCDJob* dataDisc = GetDataDiscJob();
  CCDJob* failed = nullptr;
  if (dataDisc && !dataDisc->Load(readPath.c_str(), 0)) failed = dataDisc;
  SetProjectLoading(true);
  for (size_t i = 0; !failed && i < m_jobs.size(); ++i) {
    CCDJob* job = m_jobs[i];
    if (job == dataDisc) continue;
    if (i == 0 && job->m_pTypeInfo) {
      if (job->m_pTypeInfo->dwFlags & PIF_SHOW_JOB) command = ID_NEXT_JOB;
      if (job->m_pTypeInfo->dwFlags & PIF_OPEN_RECORD_PANE) command = ID_RECORD;
    }
    if (!job->Load(readPath.c_str(), job->m_nSavedNumber)) failed = job;
  }
  SetProjectLoading(false);
  if (failed) {
    host.SetStatusText(CString());
    if (startup) host.WaitSplash(2000);
    ReportJobNotRead(path, failed, made);
    return fail();
  }
  if (m_jobs.size() == 1 && command == ID_TRACK_LIST) command = ID_NEXT_JOB;

  MakeLayerJob();
  if (m_pLayerJob && !isImage) m_pLayerJob->Load(readPath.c_str(), 0);
  host.SetStatusText(CString());
  host.RefillTrackList();  // the opened project's jobs are in the track list and its views
  host.PostProjectCommand(command);
  host.EndWaitCursor();
  if (EndsWithNoCase(path, "cpt")) {  // a template: its contents, not its name
    m_bTemplateLoaded = TRUE;
    return FALSE;
  }
  if (!EndsWithNoCase(path, "tmp")) AddToHistory(path.c_str());
  SetModifiedFlag(FALSE);
  NotifyJobs(JOBNOTIFY_PROJECT, JOBNOTIFY_OPENED);
  struct stat st;
  if (m_bOpenLosses && stat(path.c_str(), &st) == 0) m_lossFile = LossFile{true, st.st_dev, st.st_ino};
  return TRUE;
}
