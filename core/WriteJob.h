// One write of the document: the record the write operation composes on the GUI thread and the write
// worker carries out, its option and flag words, and the services both sides reach through this header
// (the worker, the progress window, the image file question).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ZebRecords.h"
#include "wintypes.h"

class CTessaroDoc;

// Disc option word.
enum : DWORD {
  DISCOPT_KEEP = 0x0001,
  DISCOPT_WARNEMPTY = 0x0002,
  DISCOPT_TSTWR = 0x0008,
  DISCOPT_TSTONLY = 0x0010,
  DISCOPT_IMGONLY = 0x0020,
  DISCOPT_CLSDSC = 0x0040,
  DISCOPT_DAO = 0x0080,
  DISCOPT_NOOTF = 0x0100,
  DISCOPT_CDXTRA = 0x0200,
  DISCOPT_NOCLS = 0x0400,
  DISCOPT_CDI = 0x0800,
  DISCOPT_IMGFILE = 0x1000,
  DISCOPT_BUPROT = 0x2000,
};
// What "Make Disc Image File" asks for.
inline constexpr DWORD kMakeImageFileOptions =
    DISCOPT_IMGFILE | DISCOPT_DAO | DISCOPT_IMGONLY | DISCOPT_WARNEMPTY | DISCOPT_KEEP;
// The request "Make Disc Image File" asks the jobs' PrepareBuild with before its write.
inline constexpr DWORD kImageCommandRequest = 64;

// Build flags handed to the jobs.
enum : DWORD {
  BUILD_FILES = 0x01,
  BUILD_DAO = 0x02,
  BUILD_FINALIZE = 0x04,
  BUILD_RECORD = 0x08,
  BUILD_ALWAYS = 0x10,
  BUILD_IMGFILE = 0x40,
  BUILD_BUPROT = 0x80,
};

// Track flags the write reads beyond the named ones.
enum : DWORD {
  TF_NOT_IN_IMAGE = 0x04,
  TF_EXTRA_UNIT = 0x1000,
  TF_PLUGIN_FS = 0x00800000,
  // The track's data ends in at least two seconds of empty blocks (a data disc's run-out): no post-gap goes
  // on top of it before audio, though the engine cannot look into data it is fed.
  TF_ENDS_IN_RUNOUT = 0x01000000,
};

// Strings of the write.
enum : UINT {
  IDS_WR_EMPTY = 160,
  IDS_WR_TEMP_FILE = 162,
  IDS_WR_FILES_EXIST = 193,
  IDS_WR_MAKE_CD_IMAGE = 195,
  IDS_WR_MAKE_CD_TITLE = 200,
  IDS_WR_IMAGE_FOLDER_TITLE = 201,
  IDS_WR_CANNOT_WRITE_FILE = 438,
  IDS_WR_IMAGE_FILE_COLUMN = 458,
  IDS_WR_TRACK_COLUMN = 564,
  IDS_WR_NOTHING_TO_DO = 932,
  IDS_WR_NO_RECORDER_INTERFACE = 482,
  IDS_WR_PERCENT = 175,
  IDS_WR_TIME_LEFT = 261,
  IDS_WR_CANCEL_ACKNOWLEDGED = 380,
  IDS_WR_TARGET_WRITING = 1025,
  IDS_WR_TARGET_ERROR = 1026,
  IDS_WR_BUFFER_STATUS = 1232,
  IDS_WR_BUFFER_EMPTY = 1233,
  IDS_WR_BUFFER_FULL = 1234,
  IDS_WR_CANCEL_QUESTION = 166,
  IDS_WR_WRITE_FAILURE = 194,
  IDS_WR_FILE_ERROR = 355,
  IDS_WR_BUILD_ERROR = 363,
  IDS_WR_BUFFER_INIT = 377,
  IDS_WR_COPYING = 398,
  IDS_WR_ERROR_WRITING_TO = 437,
  IDS_WR_INTERNAL = 462,
  IDS_WR_NO_THREAD = 637,
  IDS_WR_INVOKING = 465,
  IDS_WR_MAKE_IMAGE = 485,
  IDS_WR_NO_MEMORY = 486,
  IDS_WR_UNTITLED = 580,
  IDS_WR_PREPARING = 588,
  IDS_WR_MAKE_CD = 589,
  IDS_WR_VIEW_SOURCE_LOG = 960,
  IDS_WR_SUCCESS = 977,
  IDS_WR_FINISHED = 978,
  IDS_WR_ABORTED = 988,
  IDS_WR_RECORD_NOT_AVAILABLE = 5190001,
  IDS_WR_PROGRESS = 5190006,
  IDS_WR_RELEASING_DISC = 5190007,
  IDS_WR_NO_ROOM = 5190002,
  IDS_WR_TOO_LARGE = 5190003,
  IDS_WR_NEEDS_DAO = 5190004,
};

// The cooperative pause of one run's Cancel: the worker waits while the user is being asked whether to
// cancel, and once the run's closing has begun Cancel no longer applies, so the closing box and the
// outcome agree. Each run has its own: another run's closing never disables this one's Cancel.
class WriteGate {
 public:
  // Pauses (true) or resumes (false) the worker; pausing is refused (false) once the run closes.
  bool Pause(bool paused);
  // Blocks while paused.
  void Wait();
  // The run's closing begins: a question still open is answered first.
  void Close();
  // Work that does not wait on the gate itself (the recording engine's writer) is held through holder:
  // it is called with the pause as it stands now and with every change (empty: none).
  void SetHolder(std::function<void(bool paused)> holder);

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool paused_ = false;
  bool closing_ = false;
  std::function<void(bool paused)> holder_;
};

// The record of one write. The cancel flag is the one value both threads touch while the worker runs.
struct WRITE_JOB_PARAM {
  std::atomic<int> cancel{0};
  WriteGate gate;                     // this run's Cancel pause and closing
  // Nothing has failed so far: set by the worker at its start, cleared by every failure, engine error
  // question or retry of the run and never set again; the closing box and the result follow it alone.
  std::atomic<bool> success{true};
  int result = 0;                     // 1 succeeded, 0 failed (set by the worker)
  int trackCount = 0;
  std::vector<std::string> tempNames;   // per track, empty = none
  std::vector<std::string> imageNames;  // per track, empty = none; an image file write uses entry 0
  bool buildIntoImageNames = false;     // the build file names are the image names (KEEP)
  DWORD discOptions = 0;
  DWORD speed = 0;
  int copies = 0;
  int sessionCounter = 1;
  CTessaroDoc* document = nullptr;
  // The write's own track table (trackCount records), taken when the write was asked for; nothing else
  // rebuilds it until the write is over.
  ZEB_TRACKINFO* table = nullptr;
  DWORD sizeRequired = 0;
  LONG writePosition = -1;
  DWORD buildFlags = 0;
  int firstTrack = 0;
  int trackNumberBase = 1;
  DWORD requirementFlags = 0;
  DWORD resultBits = 0;                 // bit 0: every job built all its tracks
  std::string description;              // image title (the document's description)
  std::string catalogNumber;            // UPC/EAN for the image header
  std::string logSection;               // the write's CD log section (set by the worker), empty when none
  bool anyTrackFile = false;            // a track got file names (track file writes)
  bool askImageFiles = false;           // the Write Image Files question is due
  // Per track, the write settings and position nodes and the index points of its record, copied when the
  // write is composed (KeepTrackLists): the jobs own the record's lists and may read their records again
  // (freeing the old lists) before the write ends, so the kept images' project reads these.
  std::vector<std::vector<ZEB_TRACKOPTION>> trackOptions;
  std::vector<std::vector<DWORD>> trackIndices;

  const std::string& BuildName(int track) const;
};

// Bytes a block of a track file holds: by data mode, plus 96 with sub mode 1 or 2; data mode 10 (lead-in
// CD-Text) 96; 0 for an unknown mode.
DWORD TrackFileBlockBytes(WORD dataMode, BYTE subMode);
// Build flags from the disc options and the "Finalize Mode" setting.
DWORD ComposeBuildFlags(DWORD discOptions, int finalizeMode);
// printf-style texts of the string tables: each %s, %d, %u, %x or %c (with any width, taken as given)
// takes the next argument, already formatted.
CString FormatWriteText(const CString& pattern, const std::vector<CString>& args);

// A one-shot start signal: the progress window sets it once it exists; the worker waits for it.
class WriteStartEvent {
 public:
  void Set();
  // Waits until set or abandoned; TRUE when set.
  BOOL Wait();
  // The window never came: the worker stops waiting and fails.
  void Abandon();

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool set_ = false, abandoned_ = false;
};

// The progress window as the worker sees it. Every call comes from the worker thread; a window built on
// widgets forwards them to the GUI thread through the blocking bridge.
class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  virtual void SetTitle(const CString& text) = 0;
  virtual void SetPos(int upper, int overall) = 0;
  virtual void SetText(const CString& first, const CString& second) = 0;
  virtual void Show(bool show) = 0;
  // Ends the modal window (from the worker's closing step).
  virtual void End(int code) = 0;
  // A recording's parts (styles 3 and 4); a window without them ignores them. Seconds left, -1 clears.
  virtual void SetTimeLeft(int seconds) { (void)seconds; }
  virtual void SetBuffer(int percent) { (void)percent; }
  virtual void EnableBuffer(bool enable) { (void)enable; }
  virtual void EnableCancel(bool enable) { (void)enable; }
  // Several recorders (style 4): their row names, then their result codes as they change.
  virtual void SetTargetNames(const std::vector<std::string>& names) { (void)names; }
  virtual void SetTargetCodes(const std::vector<DWORD>& codes) { (void)codes; }
};

// Texts of the progress window: the time left as "%u:%02u:%02u"; a recorder row by its result code.
CString FormatTimeLeft(int seconds);
CString TargetRowText(const CString& name, LONG code);

// Runs the progress window modally for the worker: signals the start event once the window exists and
// returns when the worker has ended it; 2 when no window came up (the write then releases the worker,
// which fails). The window build installs one; without it the write signals the event itself and waits
// for the worker (no window, nothing to cancel).
using ProgressRunner = std::function<int(WRITE_JOB_PARAM& param, WriteStartEvent& start,
                                         const std::function<void()>& waitForWorker, int style)>;
void SetProgressRunner(ProgressRunner runner);
ProgressRunner GetProgressRunner();
// The window of the running write (null when none); installed by the runner.
void SetProgressWindow(IProgressWindow* window);
IProgressWindow* GetProgressWindow();

// The black full-screen window shown behind the progress window while the "Blank Screen" setting is on
// (installed by the window build; without it nothing is shown).
void SetGrayerHooks(std::function<void()> show, std::function<void()> hide);
void ShowGrayer();
void HideGrayer();
// Once raised, the progress window wanders over the screen every five seconds for the rest of the run.
void RaiseProgressWander();
bool GetProgressWander();

// The write worker (installed by the recording module). It waits for start, and always ends the
// progress window and returns 0 for success, 1 otherwise.
using WriteWorker = std::function<UINT(WRITE_JOB_PARAM* param, WriteStartEvent* start)>;
void SetWriteWorker(WriteWorker worker);
WriteWorker GetWriteWorker();

// Asks for the disc image file's name: path in and out (the proposal), the description in and out.
// FALSE = the user cancelled. Without an installed asker the proposal is taken as it stands.
using ImageFileAsker = std::function<BOOL(CString& path, CString& description)>;
void SetImageFileAsker(ImageFileAsker asker);
ImageFileAsker GetImageFileAsker();

// Names of a kept track file: "TRACK%02u.ISO" for data mode 0, else "TRACK%02u.RAW", in the folder.
CString TrackImageFileName(const CString& folder, unsigned number, WORD dataMode);

// What the Write Image Files question edits: the keep choice, the folder, the project choice and file,
// and the names of the tracks (the image names while kept, else the temporary names).
struct WriteImagesRequest {
  CString folder;
  bool keep = false;
  bool makeProject = false;
  CString projectFile;
  bool imagesOnly = false;  // the keep box is forced on
  int trackNumberBase = 1;
  int trackCount = 0;
  const ZEB_TRACKINFO* table = nullptr;
  std::vector<std::string>* imageNames = nullptr;
  std::vector<std::string>* tempNames = nullptr;
  CString title;
};
// Answers IDOK, IDCANCEL, or 0 when the window could not be shown. Without an installed asker the
// request is taken as it stands (the answer OK gives).
using WriteImagesAsker = std::function<int(WriteImagesRequest& request)>;
void SetWriteImagesAsker(WriteImagesAsker asker);
WriteImagesAsker GetWriteImagesAsker();

// Appends one track's "[RAW …]" section to a project of kept track images (installed by the recording
// module): section number, project file, track file, start block, block count, record, write position.
using RawSectionWriter = std::function<BOOL(DWORD section, const char* projectFile, const char* trackFile,
                                            DWORD startBlock, DWORD blocks, const ZEB_TRACKINFO* track,
                                            DWORD writePosition)>;
void SetRawSectionWriter(RawSectionWriter writer);
RawSectionWriter GetRawSectionWriter();

// The recorder side of a write onto a disc (installed by the recording module). Without one, recording
// answers "not available".
class IRecordRoad {
 public:
  virtual ~IRecordRoad() = default;
  // Selects the first chosen recorder in the engine; false when that fails.
  virtual bool Select() = 0;
  virtual void Deselect() = 0;
  // An audio project appended to the open disc in the recorder: the table index of the first project
  // track not yet on the disc (0 when the disc does not hold the project's first tracks), and the disc's
  // next writable address.
  virtual int TracksOnDisc(const ZEB_TRACKINFO* table, int count, LONG& nextWritable) = 0;
  // Closes the open session of the disc in the recorder (the document's Close Session command).
  virtual void CloseSession() = 0;
  // Reserves the chosen recorders for this process; false when refused (the refusal has been shown).
  virtual bool Reserve() = 0;
  virtual void Release() = 0;
  // Reads the disc and, when it must be checked, waits for a suitable one. fixedPosition: the first
  // record has FILESYS or WRPOS. Sets the write position from the disc. false = the user cancelled.
  virtual bool DiscStep(WRITE_JOB_PARAM& p, bool fixedPosition) = 0;
  // The number of chosen recorders.
  virtual int RecorderCount() = 0;
};
void SetRecordRoad(IRecordRoad* road);
IRecordRoad* GetRecordRoad();

class CCDJob;
// A track of job that carries the data-disc file system a plug-in job owns (OTF, FILESYS and
// TF_PLUGIN_FS on a track of the owning job): the data-disc job delivers its data.
bool CarriesOwnedFileSystem(const CCDJob* job, const ZEB_TRACKINFO& track);
// The job that delivers the track's data on the fly: job itself, or the data-disc job for the above.
CCDJob* TrackDataSource(CCDJob* job, const ZEB_TRACKINFO& track);

// The write running now (null when none); read by the diagnostic report.
WRITE_JOB_PARAM* GetCurrentWrite();
void SetCurrentWrite(WRITE_JOB_PARAM* param);
// TRUE from the moment a write is asked for until it is over (the frame holds off sleep and ignores device
// changes; the panes read the write's table as it stands).
BOOL IsWriting();
void SetWriting(BOOL writing);
