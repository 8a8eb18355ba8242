// The reader of source data for the image build and the on-the-fly write: one node (disk file, part of a
// split file, plug-in node, boot image, program-supplied data) at a time. Its policy on unreadable sources
// decides what lands on the disc: Retry, Ignore (marker blocks or zeros, logged) or Abort. One instance for
// the program; one reader at a time, no lock.
#pragma once

#include "SourcePlace.h"
#include "wintypes.h"

class CReportLog;
class CFsEntry;
struct FileTreeEntry;
struct IsoCallbacks;

// The marker text at the start of every block read from a source that could not be opened.
inline constexpr const char* kSourceReadErrorText = "SOURCE FILE READ ERROR - BLOCK PADDED";

class CSourceReader {
 public:
  CSourceReader() = default;
  ~CSourceReader() { Close(); }
  CSourceReader(const CSourceReader&) = delete;
  CSourceReader& operator=(const CSourceReader&) = delete;

  void SetInteractive(BOOL interactive) { interactive_ = interactive; }
  // Also starts a run: folders of sources are opened anew.
  void SetReportLog(CReportLog* log);
  // Lets go of the folder held for the next file of it (a run ended: nothing keeps a medium busy).
  void ReleaseFolder() { folder_.Close(); }
  CReportLog* GetReportLog() const { return log_; }
  void SetPluginFileAccess(IsoCallbacks* table) { pluginTable_ = table; }
  void SetDiscNumber(int disc) { discNumber_ = disc; }
  int GetDiscNumber() const { return discNumber_; }

  // Opens a disk file. 1 also when the user chose Ignore (reads then deliver marker blocks); 0 = Abort.
  // With the identity noted when the file was added: what the path leads to must be that file
  // (IsSourceAsAdded), else it is refused as an unreadable source is; and a file whose size is not the one
  // noted is named as changed since it was added (asked about, logged): the layout's length of it is read,
  // zeros where it ends early.
  BOOL OpenFile(const char* path, const SourceIdentity& added = {});
  // Opens the data of a node. 0 = failure or Abort.
  BOOL OpenNode(FileTreeEntry* node);
  // Fills the buffer; returns bytes, 0 = Abort. Missing bytes of a file that became shorter are zeros (the
  // file named as changed, once).
  DWORD Read(char* buffer, DWORD bytes);
  // Copies up to bytes of an open disk file into fd at offset in the kernel, from where reading stands; the
  // bytes copied: fewer (errno set) at the file's end, on an error or where the file systems refuse. Read then
  // takes the rest, with its own answers to short and failed reads. 0 for every other kind of source.
  DWORD CopyTo(int fd, ULONGLONG offset, DWORD bytes);
  // Passes over bytes of the source as reading them would.
  BOOL Skip(ULONGLONG bytes);
  BOOL Close();

  // The last 0 from OpenFile, OpenNode or Read was the user's Abort.
  BOOL WasAborted() const { return aborted_; }
  BOOL IsOpen() const { return open_; }

 private:
  BOOL ReadFile(char* buffer, DWORD bytes);
  // Opens the source at path relative to its folder, which stays open for the next file in it.
  int OpenInFolder(const CString& path, struct stat& st, OpenRefusal& why, RefusedLink& link);
  // The file's size is not the one noted when it was added: asked and logged. 0 = Abort, -1 = Retry.
  int NoteChanged();
  // Abort/Retry/Ignore (IDABORT, IDRETRY, IDIGNORE); Ignore when not interactive.
  int Ask(UINT textId, const CString& detail) const;
  void LogLine(UINT textId, const CString& path) const;

  BOOL interactive_ = FALSE;
  FileTreeEntry* pluginNode_ = nullptr;
  IsoCallbacks* pluginTable_ = nullptr;
  int fd_ = -1;
  CString path_;
  void* special_ = nullptr;  // the boot settings, or an entry with FSE_SPECIAL
  CReportLog* log_ = nullptr;
  int discNumber_ = 0;
  ULONGLONG seekOffset_ = 0;
  BOOL open_ = FALSE;
  BOOL shrank_ = FALSE;   // the file ended early: the rest of this source reads as zeros
  BOOL changed_ = FALSE;  // the file was named as changed since it was added
  BOOL aborted_ = FALSE;
  SourceFolder folder_;  // the folder of the file last opened, held for the next one in it
};

// Why a source was refused: another file, or the link another user may change, named with its owner.
CString SourceRefusalText(SourceCheck check, const RefusedLink& link);

// The program's one source reader.
CSourceReader& GetSourceReader();
// Hands the source reader to the on-the-fly data source (node ids of index records resolve through the
// image index's node table).
void InstallSourceReaderAccess();
