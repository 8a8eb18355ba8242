// The program's one document: one project. It holds the ordered job list, the project type, the
// description, the project file and the folder made for it, the layer job, and the project's track
// table; it runs the New, Open, Save, Save As and Close flows and reads and writes the project file
// (".CPJ", an INI-style text with CR LF line ends) into which every job appends its own section.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "CDJob.h"
#include "DocumentHost.h"
#include "ZebRecords.h"
#include "wintypes.h"

// String table ids of the document.
enum : UINT {
  IDS_DOC_UNKNOWN = 235,
  IDS_DOC_ERROR_CREATING_FOLDER = 257,
  IDS_DOC_FOLDER_NOT_OWN = 6474010,
  IDS_JOB_SECOND_FILESYS = 381,
  IDS_JOB_SECOND_FIRST = 382,
  IDS_JOB_SECOND_LAST = 383,
  IDS_JOB_NO_FILESYS_JOB = 384,
  IDS_DOC_FILE_MISSING_CREATE = 546,
  IDS_DOC_NOT_A_PROJECT = 554,
  IDS_JOB_MUST_BE_ONLY = 555,
  IDS_DOC_UNTITLED = 580,
  IDS_DOC_SAVE_FILTER = 592,
  IDS_DOC_TIME = 596,
  IDS_DOC_TIME_UNKNOWN = 597,
  IDS_DOC_DISC_TYPE_UNKNOWN = 878,
  IDS_DOC_DISC_TYPE_FIRST = 879,  // 879..888 by disc type code
  IDS_DOC_SAVING = 1117,
  IDS_DOC_LOADING = 1118,
  IDS_DOC_SAVE_ERROR = 20018,
  IDS_DOC_RESTORE_ERROR = 20019,
  IDS_DOC_ASK_TO_SAVE = 61442,
  // Texts of our own.
  IDS_DOC_NOT_REGULAR = 5170001,
  IDS_DOC_UNREADABLE = 5170002,
  IDS_DOC_CONFIG_NOT_REGULAR = 5170003,
  IDS_DOC_CONFIG_UNREADABLE = 5170004,
  IDS_DOC_JOB_NOT_READ = 5170005,
  IDS_DOC_JOB_LINES_LEFT_OUT = 5170006,
  IDS_DOC_TOO_MANY_JOBS = 5170007,
  IDS_DOC_FRAME_LINES_LEFT_OUT = 5170008,
  IDS_DOC_SAVE_OVER_LOSSES = 5170009,
  IDS_DOC_NOT_A_PROJECT_TARGET = 7110001,
};

// Commands the document posts to the project window or handles.
enum : UINT {
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_MAKE_DISC_IMAGE_FILE = 32807,
  ID_NEXT_JOB = 32860,
  ID_RECORD = 32912,
  ID_TRACK_LIST = 32918,
};

struct ProjectFrame;

inline constexpr const char* kProjectSection = "Tessaro Project";
inline constexpr const char* kProjectFolderMarker = "~Q9CREAT.DIR";
inline constexpr const char* kLayerLibraryName = "VOVIDA.V9U";

// The file a Save As under name writes: a project or template name keeps its extension, any other name
// gets ".CPJ". The Save As dialog asks about replacing this file, not the name typed.
CString ProjectSaveName(const CString& name);

// Parameters of the size sum.
struct TRACKSIZE {
  DWORD dwSize;            // sizeof(TRACKSIZE)
  ZEB_TRACKINFO* pTable;
  DWORD dwFlags;           // carried, not used by the sum
  BOOL bUnknownLength;     // out
  int nDisc;               // 1 = first disc, -1 = the largest disc
  int nFirst;              // first index
  int nEnd;                // end index (exclusive)
  int nDiscs;              // out
  ULONGLONG qwBlocks;      // out
  ULONGLONG qwBytes;       // out
};

// Most records a track table rebuild annotates, and most tracks (not LEADIN) a project holds.
inline constexpr int kMaxTableRecords = 100;
inline constexpr int kMaxTracks = 99;

class CTessaroDoc {
 public:
  CTessaroDoc();
  ~CTessaroDoc();
  CTessaroDoc(const CTessaroDoc&) = delete;
  CTessaroDoc& operator=(const CTessaroDoc&) = delete;

  static CTessaroDoc* GetDoc();
  // The windows around the document (not owned; null = none).
  static void SetHost(IDocumentHost* host);
  static IDocumentHost& Host();

  // --- Framework state ---
  const CString& GetPathName() const { return m_strPathName; }
  void SetPathName(const CString& path, BOOL addToRecent = TRUE);
  const CString& GetTitle() const { return m_strTitle; }
  BOOL IsModified() const { return m_bModified; }
  void SetModifiedFlag(BOOL modified = TRUE);

  // --- Flows ---
  // New with an optional type record (the framework's New gives none).
  BOOL OnNewDocument(ZEB_PLUGINFO* type = nullptr);
  BOOL OnOpenDocument(const char* path);
  BOOL OnSaveDocument(const char* path);
  void DeleteContents();
  // The framework's commands: File New, File Open of a path, Save (57603), Save As (57604), Close.
  // Each asks to save a modified project first where the framework does.
  BOOL FileNew();
  BOOL FileOpen(const char* path);
  BOOL FileSave();
  BOOL FileSaveAs();
  BOOL CloseDocument();
  // Asks "Save changes to …?" for a modified project: TRUE to go on.
  BOOL SaveModified();
  // The open under way left something of its file out (a line it could not read, a job line that made no
  // job, a part of a job's section): saving over that file asks first. Outside an open nothing is noted.
  void NoteOpenLoss();
  // The project was opened with losses and the file it was read from has not been saved over since.
  bool OpenedWithLosses() const { return m_lossFile.known; }
  // The main frame closes: the active job is deactivated, the project window shows its track list.
  void PrepareFrameClose();

  void WriteTrackList(std::FILE* file, BOOL trackImageForm);

  // One whole write on the GUI thread ("Make Disc Image File" passes kMakeImageFileOptions). 0 = not
  // written (refused, failed or cancelled), 1 = written.
  int WriteDisc(DWORD discOptions, DWORD speed, int copies);
  // File "Make Disc Image File" (32807) and its enabling rule (jobs, and no track forbids a write).
  void OnMakeDiscImageFile();
  bool CanMakeDiscImageFile() const { return !m_jobs.empty() && Host().ProjectWritable(); }
  // The veto before a write: every job is asked PrepareBuild(request) in list order. True when one is not
  // ready (a job whose answer has bit 0x2 is shown in the project window) or the job list is damaged
  // (said in a box).
  bool VetoWrite(DWORD request);
  // From the moment a write is asked for until it is over the project is being written: the track table is
  // the write's own (a rebuild asked meanwhile, by a view switch, an edit or a pane, answers it as it
  // stands), no job comes or goes, and a second write is refused with a word.
  bool IsBeingWritten() const { return m_nWritesUnderWay > 0; }
  // The gate of every road that starts a write (Record, Disc Image, Make Disc Image File): true when it may
  // go; while the project is being written, false once the user was told why.
  bool MayStartWrite();
  // The gate of every change of the track list: true when it may go; while the project is being written,
  // false (once the user was told why, when tell is set).
  bool MayChangeTrackList(bool tell = true);
  // Every change of the track list (a track inserted, removed or moved, its properties or its type changed)
  // ends here: the project is marked changed.
  void TrackListChanged();

  // The start of every write or image: the track table rebuilt with the request word, then PrepareBuild
  // of every job in list order with that word (the image command passes 64). Returns the first job
  // whose answer has bit 0x1 (its answer in *status; with bit 0x2 its view is to be shown), or null
  // when every job is ready. After the write's Build, PrepareWrite and FillBuffer calls, DiscardJobs
  // gives every job Discard in list order.
  CCDJob* PrepareBuildJobs(DWORD request, DWORD* status = nullptr);
  void DiscardJobs();
  void NotifyJobs(int code, int value);

  // --- Track table ---
  int GetTracks(ZEB_TRACKINFO** out, BOOL setRequest, DWORD request);
  BOOL CheckTrackOrder(ZEB_TRACKINFO** records, int count);
  BOOL CanInsertTrack(ZEB_TRACKINFO* record, int position);
  BOOL CheckTrackMove(const int* list, int target);
  int MoveTracks(int* list, int target, BOOL checkOnly);
  int MoveTracksUp(int* list, BOOL checkOnly);
  int MoveTracksDown(int* list, BOOL checkOnly);
  int DeleteJob(CCDJob* job);
  BOOL CanAddProjectType(const ZEB_PLUGINFO* type);

  // --- Jobs ---
  std::vector<CCDJob*>& Jobs() { return m_jobs; }
  CCDJob* m_pFirstJob = nullptr;
  CCDJob* m_pLastJob = nullptr;
  CCDJob* m_pLayerJob = nullptr;

  // --- Project ---
  BOOL m_bRebuildFree = TRUE;
  CString m_strCreationPath;
  ZEB_PLUGINFO* m_pLastDropType = nullptr;
  CString m_strDescription;
  ZEB_PLUGINFO* m_pProjectType = nullptr;
  DWORD m_dwModificationCount = 0;
  DWORD m_dwForcedSettings = 0;
  DWORD m_dwTrackStateRefreshed = 0;
  ZEB_PLUGINFO* m_pPendingType = nullptr;
  WORD m_wOriginalTypeCode = 6;
  // The record panel has had the presets of this project's type.
  BOOL m_bLayoutApplied = FALSE;

  // Track table state of the last rebuild.
  ZEB_TRACKINFO* m_pMainTrack = nullptr;
  int m_nMainTrackInJob = 0;    // number within its job + 1
  int m_nMainTrackIndex = 0;    // table index + 1
  DWORD m_dwFixedSettings = 0;
  BOOL m_bDiscChange = FALSE;
  BOOL m_bPregap = FALSE;        // a pregap other than 2 s: asks for disc at once
  BOOL m_bMultiSession = FALSE;  // more sessions than disc at once allows: asks for track at once
  // Asks for the data to be cached when it is written disc at once: a track's length is known only once
  // it is made, and disc at once needs every length before the first block.
  BOOL m_bCacheWithDao = FALSE;

  // Test hook of the save: called with the stage reached (1 frame written, 2 options written,
  // 3 jobs saved, 4 new file in place).
  static void SetSaveStageHook(std::function<void(int stage)> hook);

 private:
  BOOL MakeProjectFolder(const CString& name, CString& projectFile);
  // Removes the folder MakeProjectFolder made when it holds nothing but its marker (the project was not saved).
  void RemoveUnusedProjectFolder();
  void MakeLayerJob();
  void ClearTrackTableState();
  // Names the document after the file an open read: a project by its path; a disc image only by its title,
  // with no project path, so that Save goes to Save As proposing the image's name as a project.
  void NameAfterOpen(const CString& path);
  // The document's name after a template's contents were loaded: untitled.
  void NameUntitled();
  BOOL WriteProjectFrame(const CString& writePath, const CString& targetPath);
  void LoadProjectFrame(const ProjectFrame& frame, const CString& folder);
  void LoadConfigFile(const CString& config);
  // Makes the jobs of the job lines; returns the number of lines read. made gets each job with the
  // number of its line.
  int MakeJobsFromLines(const ProjectFrame& frame, std::vector<std::pair<CCDJob*, int>>& made);
  // Writes the whole project file; the file at path is replaced only when everything was written.
  // placeError: errno when the finished file could not be put at path (nothing replaced), else 0.
  BOOL WriteProjectFile(const CString& path, int* placeError = nullptr);
  // The jobs' veto of the write under way (VetoWrite without its gate).
  bool JobsVeto(DWORD request);
  // The track table rebuilt for the write under way: the one rebuild allowed while it is being written.
  int RebuildForWrite(ZEB_TRACKINFO** out, BOOL setRequest, DWORD request);
  friend class WriteUnderWay;
  int m_nWritesUnderWay = 0;
  BOOL m_bWriteRebuilds = FALSE;  // the write itself rebuilds the table now

  CString m_strPathName;
  CString m_strTitle;
  BOOL m_bModified = FALSE;
  BOOL m_bOpenReplacedContents = FALSE;  // the last open emptied the project before it failed
  BOOL m_bOpenedImage = FALSE;           // the last open read a disc image
  BOOL m_bTemplateLoaded = FALSE;        // the last open loaded a template's jobs (and answered FALSE)
  CString m_strProposedPath;             // what Save As proposes while there is no path name
  // The file an open with losses read, by device and inode, so that any name of it is recognised.
  struct LossFile {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
  };
  bool m_bOpening = false;  // an open is under way: losses are noted
  bool m_bOpenLosses = false;
  LossFile m_lossFile;
  // Asks before a save over the file opened with losses: true to go on. *overLossFile: path is that file.
  bool MaySaveOver(const CString& path, bool* overLossFile);
  std::vector<CCDJob*> m_jobs;
};

// Notes a loss of the open under way on the document (see CTessaroDoc::NoteOpenLoss); jobs call it when
// their load leaves something of their section out.
void NoteProjectOpenLoss();

// The track table: count + 1 records, the last one a zeroed record with its size set. Null before the
// first rebuild.
ZEB_TRACKINFO* GetTrackTable();
int GetTrackTableCount();
// Frees the track table (and a kept previous one).
void FreeTrackTable();

// Size sum over records of a table; always TRUE.
BOOL CalcTrackRunSize(TRACKSIZE* size);
// Blocks (low 32 bits) of records first..end-1 of the disc given.
DWORD GetTrackRunSize(ZEB_TRACKINFO* table, int end, DWORD flags, int* unknownLength, DWORD* bytes, int disc,
                      int first);
// The track's length from its source file.
BOOL GetImageFileBlocks(ZEB_TRACKINFO* track, const char* file);
BOOL IsProjectTypePresent(const ZEB_PLUGINFO* type);
DWORD GetTypeWriteMask(const ZEB_PLUGINFO* type);
// Text of a medium type code (one static text that the next call overwrites).
const char* GetMediaTypeName(int code);

// The History ring of recently opened projects.
void AddToHistory(const char* path);

// 1 while the jobs of a project being opened load.
bool IsProjectLoading();
// Makes the layer job: a plug-in job bound to the library at the absolute path given (type code 0,
// empty name, no messages), or null. Installed by the plug-in host; without it there is no layer job.
void SetLayerJobMaker(std::function<CCDJob*(const CString& libraryPath)> maker);

// Points the start-up's File New and File Open hooks (AppHooks) at the document's flows.
void InstallDocumentHooks();
