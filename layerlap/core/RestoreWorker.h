// Joining one split file: its parts are copied disc after disc into a work file beside the destination,
// each disc's label and info file checked before its part is copied, each part's and the whole file's
// size checked against the info file. Only a complete, checked file takes the destination's name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "SplitFileCatalog.h"
#include "VolumeScan.h"
#include "wintypes.h"

// CopyFileChunk flags.
enum : unsigned { CFC_APPEND = 1, CFC_APPEND_EXISTING = 2, CFC_DELETE_SOURCE = 4, CFC_TO_HANDLE = 8 };
// Progress of a copy in percent (101 once the copy is complete); false stops the copy.
using ChunkProgress = std::function<bool(int percent)>;

struct ChunkCopy {
  bool ok = false;
  uint64_t bytes = 0;  // copied
  int error = 0;       // errno of a failed open, read or write (0 when stopped or complete)
};
// Copies the regular file source to the destination path (CFC_APPEND: appended, created when missing;
// CFC_APPEND_EXISTING: appended to an existing file; neither: created or truncated) or, with CFC_TO_HANDLE,
// to the open descriptor at its position. 64 KiB blocks; progress after each block, then 101.
ChunkCopy CopyFileChunk(const std::string& source, const std::string& destination, int destinationFd,
                        unsigned flags, const ChunkProgress& progress);
// The same from a source the caller opened (non-blocking; -1 with openError when that failed): the
// descriptor is checked to be a regular file and closed. CFC_DELETE_SOURCE is not taken here.
ChunkCopy CopyFileChunk(int source, int openError, const std::string& destination, int destinationFd,
                        unsigned flags, const ChunkProgress& progress);

// What the restore asks and shows; every call comes from the worker's thread.
class IRestoreUi {
 public:
  virtual ~IRestoreUi() = default;
  // The selected disc's info file cannot be read (the fixed prompt text): true to try again.
  virtual bool AskInsertDisc(const std::string& text) = 0;
  // "Please inser disc %s": true (OK) once the disc is in.
  virtual bool AskForDisc(const std::string& label) = 0;
  virtual void Message(const std::string& text, bool information) = 0;  // caption "Layerlap"
  virtual void SystemError(int error) = 0;                               // caption "Error"
  virtual void Status(const std::string& text) = 0;
  virtual void Progress(int currentPercent, unsigned overallMiB, const std::string& progressText) = 0;
  virtual void OverallRange(unsigned mib) = 0;
  // The user's cancel: true once (it is reset by the answer).
  virtual bool TakeCancel() = 0;
};

struct RestoreContext {
  CSplitFileCatalog* catalog = nullptr;
  VolumeLister lister;
  IRestoreUi* ui = nullptr;
};

// 0 restored, 1 the first question was cancelled or the temporary copy failed, 2 a later question was
// cancelled or a part could not be joined ("Copy aborted."), 3 no temporary folder.
int RunRestore(const CSplitFileEntry& selected, const std::string& destination, RestoreContext& context);

// What is known of the volume of a restore's destination folder.
struct DestinationVolume {
  std::string folder;
  bool known = false;  // the volume could be looked at (its type)
  long type = 0;       // its file system's magic number
  bool freeKnown = false;
  uint64_t freeMiB = 0;
};
struct RestoreRefusal {
  UINT id = 0;       // 0: the destination takes the file
  std::string text;  // the message of id, filled in
};
// The refusal of a destination before a restore: a folder that cannot be looked at (103), a disc (102), a
// RAM disk (104), too little room (105), a file of 4 GiB or more for a FAT volume (1027, in place of 105),
// or, for a restore that starts on a later disc, too little room for the temporary part as well (1026).
RestoreRefusal DestinationRefusal(const CSplitFileEntry& record, const DestinationVolume& volume);
// The same for the destination's volume as the system reports it; the message id, its text in *text.
UINT CheckRestoreDestination(const CSplitFileEntry& record, const std::string& destination, std::string* text);

// The first 3 characters, "..." and the last n - 6 of a text longer than n characters (UTF-8, never cut
// inside a character).
std::string ShortenText(const std::string& text, size_t n);
