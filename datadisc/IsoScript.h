// The ISO project script: the "[ISO9660]" section of a project file that holds a data disc (volume
// descriptors, name level, autorun file, folder references, boot settings and the tree with every folder,
// file, name, source and per-entry option). The writer appends the section; CIsoScript reads it back.
//
// The script is line-oriented UTF-8 text. Disc paths are joined with backslashes; source paths are native
// paths (a source that starts with "*<hex id>\" names a folder of the PATHTABLE block).
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <unordered_map>
#include <vector>

#include "FsEntry.h"
#include "wintypes.h"

class CFilterRule;
class CIsoScriptLog;

// What a file source was when the project was saved: kept on a comment line before its FILE line
// ("# SOURCE <device> <inode> <noted at>"), which every reader of the script skips as it skips any comment.
struct SavedSource {
  ULONGLONG device = 0, inode = 0;
  int64_t notedAt = 0;  // when files were first noted from its folder (0: not known)
};
CString FormatSavedSourceLine(const SavedSource& saved);
// Reads such a line (raw, as the file holds it); false for any other line.
bool ParseSavedSourceLine(const CString& raw, SavedSource& saved);
// The file whose status is st is the saved one (its inode: the device may be numbered anew after a restart),
// or a regular file of the user's own saved anew since its folder was noted.
bool IsSavedSourceOrSavedAnew(const struct stat& st, const SavedSource& saved);
// Files were first noted from the folder at notedAt (when that is earlier than the folder's note).
void KeepEarlierNotedAt(const CString& folderPath, int64_t notedAt);

// El Torito settings as the TORITO block holds them.
struct IsoBootSettings {
  int sourceKind = 0;  // 0 none, 1 image file, 2 partition
  CString imagePath;
  CString drive;       // partition: its device
  BYTE platform = 1;   // El Torito platform id + 1
  BYTE systemType = 6;
  BYTE emulation = 4;  // 0 none, 1 1.2 MB, 2 1.44 MB, 3 2.88 MB floppy, 4 hard disk
  DWORD sectorCount = 1;
  DWORD loadSegment = 0x7C0;
  BOOL mbr = FALSE;
  LONGLONG driveSectors = 0;  // partition: its size in 512-byte sectors as read (0: not readable)
  // The boot image's size in 512-byte sectors (image file: its size / 512, rounded up; partition: its
  // sectors, and the 32 in front of it when it is an emulated hard disk).
  ULONGLONG GetImageSectors() const;
  // The image file as it was noted (saved with the project, or read from it); imageReplaced: the file found
  // at the project's opening is another one.
  SavedSource imageNoted;
  bool imageReplaced = false;
};

// The data-disc job as the script sees it: the tree, the autorun and boot settings, and the hooks into the
// job's other parts. The job's Save and Load fill one from the job and take the results back.
class CIsoScriptJob {
 public:
  virtual ~CIsoScriptJob() = default;

  CFsDirEntry* m_root = nullptr;
  BOOL m_autorun = FALSE;         // the autorun switch
  BOOL m_autorunContent = FALSE;  // the autorun file has content
  CString m_autorunFile;          // the autorun temporary file ("ARI" prefix), empty when none
  const CFsEntry* m_autorunEntry = nullptr;  // the generated AUTORUN.INF (never written)
  IsoBootSettings* m_boot = nullptr;         // null: the project has no boot settings

  // The generated AUTORUN.INF goes into the root (after an AUTORUN block with content and the switch on).
  virtual void AddAutorunEntry() {}
  // Placement order: indexes stored in the entries before a save, the order restored after a load.
  virtual void StorePlacementIndexes() {}
  virtual void RestorePlacementOrder() {}
  virtual int ComputeLayout();
  virtual void ContentsChanged() {}
  // The boot node's owner (the object the boot data comes through).
  virtual void* GetBootOwner() { return m_boot; }
  // IMPORT: imports the last session of the disc in the recorder; FALSE when session import is not
  // available.
  virtual BOOL ImportSession() { return FALSE; }
  // The status line ("Adding %s", "Loading ISO file system"; empty clears it).
  virtual void SetStatusText(const CString& text);
  // HFS hybrid: HFSVOL attaches the volume of a disk partition or of an image file; the attached volume's
  // reference number (0: none) and its HFSVOL line; HFSFILE entries share the volume's files.
  virtual BOOL AttachHfsVolume(int, int, int, int) { return FALSE; }
  virtual BOOL AttachHfsVolumeFile(const CString&, int) { return FALSE; }
  // Why the last AttachHfsVolumeFile refused its file (its path and the reason); empty when it did not.
  virtual CString HfsVolumeRefusal() const { return {}; }
  // The status of the attached volume's file (an image file only), and when it was noted: false where no
  // file is attached.
  virtual bool GetHfsVolumeFile(struct stat&, int64_t&) const { return false; }
  // The attached volume's file is another one than the project was saved with: it goes; noted earlier:
  // when files were noted from it first.
  virtual void DropHfsVolumeFile() {}
  virtual void KeepEarlierHfsNote(int64_t) {}
  virtual short GetHfsVolumeRef() const { return 0; }
  virtual BOOL GetHfsVolumeLine(CString&) const { return FALSE; }
  virtual void SetHfsFilesShared() {}
};

// --- writer ---

// The folder references of the tree as the PATHTABLE block numbers them: a source folder that two or more
// written files come from (and whose path has 3 characters or more) gets the ids 1, 2, 3, … in the order
// of the walk.
class CIsoPathTable {
 public:
  void Build(CFsDirEntry* root);
  // The id of the folder reference, or -1.
  long GetId(const CDirRefEntry* ref) const;
  // Nothing when no folder has an id; else prefix (may be null), "PATHTABLE", one "%lx=%s" line per id,
  // prefix, "/PATHTABLE". 0 on a write failure.
  BOOL Write(std::FILE* file, const char* prefix, const CString& fileName) const;

 private:
  std::unordered_map<const CDirRefEntry*, long> ids_;
  std::vector<const CDirRefEntry*> order_;
};

// Writes the whole section ("\n[ISO9660]\n" and every line) at the file's position. 1 when every line was
// written; 0 after the first failed line (reported to the user) or when the tree holds a name that a script
// line cannot carry (line breaks or other control characters; reported).
BOOL WriteIsoScriptSection(std::FILE* file, CIsoScriptJob& job, const CString& fileName);
// Appends the section to the project file. 0 when the file cannot be opened or a line failed.
BOOL SaveIsoScript(const char* projectFile, CIsoScriptJob& job);
// The tree part: PATHTABLE, TORITO, ROOT, START, FILE, XFILE, ABSFILE and FILTER lines.
BOOL WriteIsoScript(std::FILE* file, CIsoScriptJob& job, const CString& fileName);

// --- interpreter ---

// Handler results: 0 success; both bits of ISR_STOP end the load; one bit alone marks an error of the line.
enum : DWORD { ISR_OK = 0, ISR_LINE_ERROR = 0x8000, ISR_STOP = 0xC000 };

// States.
enum : DWORD { ISS_READY = 0x2E, ISS_PATHTABLE = 0x2B, ISS_AUTORUN = 0x2C, ISS_TORITO = 0x2D };

class CIsoScript;
using IsoScriptHandler = DWORD (CIsoScript::*)(CString& rest);

struct IsoScriptKeyword {
  const char* keyword;  // with its blank
  DWORD token;
  IsoScriptHandler handler;
};

// The file statement being read (FILE, ABSFILE, HFSFILE).
class CIsoScriptEntry {
 public:
  void Reset();
  void SetSource(const CString& folder, const FsFindData& find);
  void SetHfsSource(WORD volumeReference);
  // Adds the entry to its folder; 1 when it was made, or when the previous session's file of that name stays
  // in its place (the old-versions rule). cancelled is set when the user cancelled.
  BOOL Commit(int* cancelled);

  BOOL m_active = FALSE;
  FsFindData m_find;
  CString m_sourceFolder;
  WORD m_trees = 3;  // bit 0 ISO 9660, bit 1 Joliet; 0x200 disk source, 0x400 HFS source
  CString m_isoName, m_jolietName;
  BYTE m_isoDate[6] = {}, m_jolietDate[6] = {};
  BOOL m_isoHidden = FALSE, m_jolietHidden = FALSE;
  CFsDirEntry* m_folder = nullptr;
  int m_placementIndex = -1;
  int m_priority = kDefaultPriority;
  DWORD m_options = 0;  // 1 ISO name, 2 Joliet name, 4 ISO date, 8 Joliet date, 0x10/0x20 hidden values
  DWORD m_hfsDirId = 0;
  CString m_hfsNameAsWritten;  // HFSFILE: the /ON name's bytes as the project holds them
  BOOL m_hfs = FALSE;
  WORD m_hfsVolume = 0;
  HfsCatalogInfo m_hfsInfo;  // HFSFILE: the catalog record found in the attached volume
  BOOL m_noSource = FALSE;  // ABSFILE: a fixed extent
  DWORD m_absBlock = 0;
  ULONGLONG m_absSize = 0;
};

class CIsoScript {
 public:
  CIsoScript(CIsoScriptJob& job, CIsoScriptLog* log);
  ~CIsoScript();
  CIsoScript(const CIsoScript&) = delete;
  CIsoScript& operator=(const CIsoScript&) = delete;

  // Reads one cleaned line (table null: the statements). Returns the handler result.
  DWORD ParseLine(const IsoScriptKeyword* table, CString& rest, const CString& raw, int lineNumber);
  // Writes the string (a format with "%d") with the line number, the extra text, a line break and the raw
  // line to the log. 0 without a log.
  BOOL LogError(UINT id, const char* extra);
  DWORD GetState() const { return state_; }
  CFsDirEntry* GetCurrentFolder() const { return folder_; }
  // Ends an open AUTORUN block (a section that ended inside it).
  void Finish();
  // What the source of the next statement (a FILE line) was when the project was saved.
  void NoteSavedSource(const SavedSource& saved) { savedSource_ = saved; }

  // Statements.
  DWORD OnRoot(CString& rest);
  DWORD OnStart(CString& rest);
  DWORD OnDir(CString& rest);
  DWORD OnFile(CString& rest);
  DWORD OnXFile(CString& rest);
  DWORD OnAbsFile(CString& rest);
  DWORD OnHfsFile(CString& rest);
  DWORD OnHfsVol(CString& rest);
  DWORD OnFilter(CString& rest);
  DWORD OnJolietVd(CString& rest);
  DWORD OnDescriptor(CString& rest);
  DWORD OnNames(CString& rest);
  DWORD OnImport(CString& rest);
  DWORD OnPathTable(CString& rest);
  DWORD OnTorito(CString& rest);
  DWORD OnAutorun(CString& rest);
  // Options.
  DWORD OnNoJoliet(CString& rest);
  DWORD OnNoIso(CString& rest);
  DWORD OnIsoName(CString& rest);
  DWORD OnIsoDate(CString& rest);
  DWORD OnJolietDate(CString& rest);
  DWORD OnHidden(CString& rest);
  DWORD OnPlacement(CString& rest);
  DWORD OnJolietPlacement(CString& rest);
  DWORD OnPriority(CString& rest);
  DWORD OnHfsDirId(CString& rest);
  DWORD OnHfsName(CString& rest);
  // FILTER words.
  DWORD OnFilterInclude(CString& rest);
  DWORD OnFilterScope(CString& rest);
  DWORD OnFilterName(CString& rest);
  DWORD OnFilterDate(CString& rest);
  DWORD OnFilterAttribute(CString& rest);
  DWORD OnFilterSize(CString& rest);

 private:
  DWORD ParseOptions(const IsoScriptKeyword* table, CString& rest);
  // A text with control characters is refused unless its line came escaped (ScriptEscapedLine.h).
  bool ControlRefused(const CString& text) const;
  DWORD Date(CString& rest, BOOL joliet, const char* option);
  // "*id\rest" through the PATHTABLE block, then made absolute.
  CString ResolveSource(const CString& path) const;
  DWORD CommitEntry(UINT failId);
  void EndAutorun();
  void EndTorito();

  CIsoScriptJob& job_;
  CIsoScriptLog* log_;
  DWORD state_ = ISS_READY;
  IsoScriptHandler handler_ = nullptr;
  DWORD lastResult_ = 0;  // the last handler's own result
  const IsoScriptKeyword* current_ = nullptr;  // the statement's table entry
  CIsoScriptEntry entry_;
  SavedSource savedSource_;  // for the statement being read (inode 0: nothing saved)
  CString notedFolder_;       // the folder whose note a FILE line last made earlier, and to when
  int64_t notedFolderAt_ = 0;
  CString raw_;
  int line_ = 0;
  CFsDirEntry* folder_ = nullptr;
  BOOL seenRoot_ = FALSE;
  BOOL refusedStart_ = FALSE;
  bool escaped_ = false;  // the line being read came escaped  // the last START was refused: its lines are left out up to the next one
  CFilterRule* rule_ = nullptr;
  BOOL joliet_ = FALSE;
  std::unordered_map<unsigned long, CString> pathTable_;  // PATHTABLE ids of this section
  CString autorunText_;  // the AUTORUN.INF lines read so far
  BOOL autorunLines_ = FALSE;
  // The folder of the last FILE source, kept open: the next files of it are examined by their names.
  CString sourceFolder_;
  int sourceFolderFd_ = -1;
  // stat of a FILE source (a link: its target); isLink 1 or 0 where the name itself was examined, else -1.
  int StatSource(const CString& path, size_t sep, struct stat& st, int* isLink);
};

// Reads the "[ISO9660]" (or "[ISO9660MS]") section of the project file into the job's tree. A root given
// replaces the job's root for the load. 1 when the section was read; 0 when the file cannot be opened
// (message 403) or holds no section. Errors of single lines go to a log that the user is offered in the
// external editor.
BOOL LoadIsoScript(const char* projectFile, CIsoScriptJob& job, CFsDirEntry* root = nullptr);

// Runs without a person take the load's log here instead of the question whether to view it: the handler
// gets the log's text (the lines that were refused, and the sources left out). Returns the handler it
// replaces; an empty handler brings the question back.
std::function<void(const CString& text)> SetScriptLogHandler(std::function<void(const CString& text)> handler);
// Runs without a person also learn of each name the section gives that the naming rules changed (an
// ISO 9660 name "A;B.TXT" made "A_B.TXT"). Returns the handler it replaces.
std::function<void(const CString& given, const CString& made)> SetScriptRenameHandler(
    std::function<void(const CString& given, const CString& made)> handler);
// Passes a changed name to the handler, when one is set (the section's reader calls it).
void NoteScriptRename(const CString& given, const CString& made);

// Starts the external editor setting's program with the file as its argument (no shell). FALSE when it
// could not be started.
BOOL OpenInExternalEditor(const CString& file);

// The data-disc job's Save and Load (IsoScriptJob.cpp).
class CCDJobFSys;
BOOL SaveIsoProjectSection(CCDJobFSys& job, const char* projectFile);
BOOL LoadIsoProjectSection(CCDJobFSys& job, const char* projectFile);
