// The job model: a project is an ordered list of jobs, each contributing tracks to the disc. CCDJob is
// the abstract job; its operations mirror the plug-in entry points one to one so that built-in jobs and
// plug-in jobs are driven the same way. Jobs are made only by CreateJob, from a project type record.
#pragma once

#include <cstdint>
#include <functional>

#include "ZebRecords.h"
#include "wintypes.h"

class QWidget;
using CWnd = QWidget;  // windows are Qt widgets; the job model only passes them on
struct ZEB_CALLBACKS;

// Init's answer for a job that has no window.
inline CWnd* NoJobWindow() { return reinterpret_cast<CWnd*>(intptr_t(-1)); }

// Creation modes handed to Init.
enum : int {
  JOBMODE_LAYER = 0,
  JOBMODE_NEW = 1,
  JOBMODE_OPEN = 2,
  JOBMODE_DROP = 4,
  JOBMODE_INSERT = 9,
  JOBMODE_INSERT_DROP = 12,
  JOBMODE_NOTIFY_BIT = 0x8,
};

// Notify codes sent by the document and the job factory.
enum : int { JOBNOTIFY_PROJECT = 5 };
enum : int { JOBNOTIFY_NEW = 1, JOBNOTIFY_OPENED = 2, JOBNOTIFY_CREATED = 8 };

// What a job's Build returns when the write was cancelled.
constexpr int kBuildCancelled = 0xFFFF;
// The upper percent with which a job's build hands the progress callback a note for the write's CD log
// (one line of text) in place of a progress step.
constexpr int kBuildProgressNote = -2;
// A note naming a file of the build's work (kept beside the CD log, see CCdLog::WriteFileNote): text holds the
// note, a NUL and the file's path; the note's last "%s" stands for the file.
constexpr int kBuildProgressFileNote = -3;

class CCDJob {
 public:
  CCDJob() = default;
  virtual ~CCDJob();
  CCDJob(const CCDJob&) = delete;
  CCDJob& operator=(const CCDJob&) = delete;

  // Run-time class name.
  virtual const char* GetRuntimeClassName() const { return "CCDJob"; }

  // Posts the message record's message, wParam and lParam (u32 at offsets 4, 8, 12) to the job window.
  virtual BOOL PostMessage(const void* messageRecord);
  virtual int DoCmdUI(void* cmdUI) { (void)cmdUI; return 0; }
  virtual ZEB_PLUGINFO* GetTypeDescriptor() { return m_pTypeInfo; }

  virtual int Activate(int value) = 0;
  virtual int Exit() = 0;
  // 0 = failure, NoJobWindow() = the job has no window, else the job window.
  virtual CWnd* Init(CWnd* mainWindow, CWnd* parent, ZEB_PLUGINFO* type, int creationMode) = 0;
  virtual int Deactivate() = 0;
  virtual BOOL Load(const char* projectFile, int savedNumber) = 0;
  virtual BOOL Save(const char* projectFile) = 0;
  virtual DWORD New() = 0;
  virtual BOOL DragQuery(void* drag, LPARAM a, LPARAM b, LPARAM c, LPARAM d) = 0;
  virtual BOOL DragDrop(void* drag, LPARAM a, LPARAM b, LPARAM c, LPARAM d) = 0;
  virtual int DragCancel() = 0;
  // records null: only the count. Otherwise fills that many records.
  virtual WORD GetTracks(ZEB_TRACKINFO* records, int firstTrackNumber) = 0;
  virtual DWORD PrepareBuild(DWORD request) = 0;
  // The number of tracks built, or kBuildCancelled (low 16 bits) when the progress callback answered stop.
  virtual int Build(char** fileNames, int count, const char* workFolder, void* progress, DWORD flags) = 0;
  virtual BOOL PrepareWrite(ZEB_TRACKINFO* track) = 0;
  virtual DWORD FillBuffer(DWORD track, void* buffer, DWORD bytes) = 0;
  // Jobs whose track data can go straight into a file (the image or track file being made), with the large
  // files copied in the kernel, after FillBuffer opened the track: FillFile is FillBuffer with the file at
  // offset in place of a buffer, *outputFailed telling a failed write into the file; MarkFill marks where the
  // next piece starts and RewindFill returns there, so a failed write can be tried again.
  virtual BOOL CanFillFile(DWORD /*track*/) { return FALSE; }
  virtual DWORD FillFile(DWORD /*track*/, int /*fd*/, uint64_t /*offset*/, DWORD /*bytes*/, bool* outputFailed) {
    *outputFailed = false;
    return 0;
  }
  virtual void MarkFill(DWORD /*track*/) {}
  virtual BOOL RewindFill(DWORD /*track*/) { return FALSE; }
  virtual int Discard() = 0;
  virtual int SetInstance(DWORD instance) = 0;
  virtual int DeleteInstance(DWORD instance) = 0;
  virtual int SetCallbacks(ZEB_CALLBACKS* callbacks) = 0;
  virtual int Notify(int code, int value) = 0;
  virtual int ShowPropertiesDialog(CWnd* parent, int value) = 0;
  virtual int GetMenu(int value, LPARAM* out, int value2) = 0;
  virtual int OnTabulator(int value) = 0;
  virtual int RefreshDisplay() = 0;
  virtual int BeginPrint(LPARAM value) = 0;
  virtual int EndPrint() = 0;
  virtual int Print(LPARAM value) = 0;
  virtual int PreparePrinting(LPARAM a, LPARAM b) = 0;
  virtual LRESULT NotifyFSOwner(int code) = 0;
  // The job whose tracks this data disc's file system belongs to; the data-disc job also takes on the
  // owner's file-system settings. 0 when another job owns it already.
  virtual BOOL SetFSOwner(CCDJob* owner) {
    m_pFSOwner = owner;
    return TRUE;
  }
  virtual int QueryContextMenu(LPARAM a, LPARAM b, LPARAM c, LPARAM d, LPARAM e, LPARAM f) = 0;
  virtual int DoContextCommand(LPARAM a, LPARAM b, LPARAM c, LPARAM d) = 0;
  virtual int DiscPropertiesDialog(int value) = 0;
  // Data-disc job only: prepares the on-the-fly reading of a file system that a plug-in job owns (a new
  // report log, the owner's file access), with the write's build flags.
  virtual BOOL BeginOnTheFlyWrite(DWORD buildFlags) {
    (void)buildFlags;
    return TRUE;
  }
  // Data-disc job: TRUE when its last build or write could not read some sources (gone, unreadable or
  // shorter than laid out; its report log names them). The write's closing box takes them over, so the
  // job no longer offers the log itself; ShowSourceReadErrors then opens it for the user.
  virtual BOOL TakeSourceReadErrors() { return FALSE; }
  virtual void ShowSourceReadErrors() {}

  // Creation. Built-in jobs take the job's name; the plug-in job overrides CreateFromType to bind the
  // type's library (type code, name, library file, show-errors flag).
  virtual BOOL Create(const CString& name) = 0;
  virtual BOOL CreateFromType(const ZEB_PLUGINFO* type, const CString& name, BOOL showErrors) {
    (void)type, (void)showErrors;
    return Create(name);
  }
  // Data-disc jobs: the job appends a session (type code 17).
  virtual void SetAppendSession(BOOL append) { (void)append; }
  // Data-disc jobs: the text shown under the file-system track in the project file's track list.
  virtual CString GetDescription() { return CString(); }
  // Plug-in jobs: the type record the plug-in returns.
  virtual ZEB_PLUGINFO* GetPlugInfo() { return nullptr; }

  CString GetTypeId() const;
  CString GetTypeDisplayName() const;

  // Data-disc job only: the job whose tracks own this file system (null when none).
  CCDJob* m_pFSOwner = nullptr;

  WORD m_wTypeCode = 0;
  ZEB_TRACKINFO* m_pFirstTrack = nullptr;
  CString m_strName;
  CWnd* m_pWnd = nullptr;
  int m_nTrackCount = 0;
  int m_nSavedNumber = 0;
  BOOL m_bCanPrint = FALSE;
  BOOL m_bHasPrintPreparation = FALSE;
  int m_nImageIndex = 0;
  BOOL m_bHasPropertiesDialog = FALSE;
  int m_nFirstTrackNumber = 0;
  ZEB_PLUGINFO* m_pTypeInfo = nullptr;
  void* m_hModule = nullptr;
  CString m_strLibrary;
  int m_nState = 0;
  int m_nFirstCommand = -1;
  int m_nLastCommand = -1;
  DWORD m_hInstance = 0;
};

// What GetMenu hands back through its out value (a JOB_MENU*, owned by the job; GetMenu answers non-zero):
// the job's popup (a QMenu), its title, and a command with its item text for the View menu (0: none).
struct JOB_MENU {
  void* popup;
  const char* title;
  UINT command;
  const char* itemText;
};

// Job classes made by type code.
enum class JobClass { FSys, Raw, FullImage, Dll };
JobClass JobClassForCode(WORD typeCode);
// The modules that implement each class register a maker; CreateJob fails for a class without one.
using JobMaker = std::function<CCDJob*()>;
void SetJobMaker(JobClass jobClass, JobMaker maker);

// The project's data-disc job (at most one; null when none). A job clears it when it is destroyed.
CCDJob* GetDataDiscJob();
void SetDataDiscJob(CCDJob* job);

// Told of every job as it is destroyed, so that windows holding it let go (null: nobody).
void SetJobGoneHook(std::function<void(CCDJob* job)> hook);

// The host callback table handed to every job (installed by the plug-in host; may be null).
ZEB_CALLBACKS* GetHostCallbacks();
void SetHostCallbacks(ZEB_CALLBACKS* callbacks);

// Delivers a job's posted message to its window (installed by the window code).
using JobMessagePoster = std::function<BOOL(CWnd* window, DWORD message, DWORD wParam, DWORD lParam)>;
void SetJobMessagePoster(JobMessagePoster poster);

// Makes a job from a type record and inserts it into the document's job list. jobListPosition -1 places
// it by the rules; trackPosition is the number of tracks before it. Returns null on failure, with the
// document as it was.
CCDJob* CreateJob(ZEB_PLUGINFO* type, CWnd* mainWindow, CWnd* parent, int jobListPosition, int trackPosition,
                  BOOL showMessages, int creationMode);
// The same from a job line text: a type id, optionally a blank and a decimal saved number.
CCDJob* CreateJobFromText(const char* text, CWnd* mainWindow, CWnd* parent, int jobListPosition,
                          int trackPosition, int creationMode);
