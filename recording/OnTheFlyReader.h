// The on-the-fly data source: turns an image index file back into the byte stream of its data track,
// run by run (image data, source files, node data, zero run-out), on the write worker. One open index and
// one open source at a time; process-wide state, no lock.
#pragma once

#include <cstdint>

#include "wintypes.h"

class CReportLog;
struct IsoCallbacks;

// How the reader reaches the source reader of the data-disc module (installed by that module).
struct OnTheFlySourceAccess {
  void (*prepare)(CReportLog* log, int interactive, IsoCallbacks* pluginTable);
  BOOL (*openFile)(const char* path);  // 1 open (or skipped with marker blocks), 0 failed
  BOOL (*openNode)(DWORD nodeId);      // types 4 and 5: the node id of the record
  DWORD (*read)(char* buffer, DWORD bytes);  // bytes delivered; 0 = abort
  BOOL (*close)();
  BOOL (*aborted)();  // the last failed open or read was the user's Abort
  void (*forgetLog)(CReportLog* log);  // the log is going away (null: any log)
  // Copies up to bytes of the open disk file into fd at offset in the kernel: the bytes copied, fewer (down
  // to 0) at the file's end, on an error or where the file systems refuse (errno tells); read takes the rest.
  // May be null.
  DWORD (*copyTo)(int fd, uint64_t offset, DWORD bytes);
  // Passes over bytes of the open source (a retried piece starts again where it began).
  BOOL (*skip)(uint64_t bytes);
};
void SetOnTheFlySourceAccess(const OnTheFlySourceAccess* access);

// Stores the log and hands log, interactive flag and plug-in table to the source reader.
void PrepareOnTheFly(CReportLog* log, int interactive, IsoCallbacks* pluginTable);
// The log is going away: neither the reader nor the source reader may write to it any more.
void ForgetOnTheFlyLog(CReportLog* log);
// buffer set: fills bytes (a multiple of 2048) and returns the bytes delivered; fewer than asked means the
// track ended or a read failed. No buffer, bytes not 0: opens the index (bytes on success, 0 on failure).
// No buffer, 0 bytes: closes everything, forgets the log, 0.
DWORD FillOnTheFlyBuffer(const char* indexFile, void* buffer, DWORD bytes);
// As FillOnTheFlyBuffer with a buffer, but the bytes go into the file fd at offset: whole blocks of large
// source files are copied in the kernel where the file systems allow it, everything else is gathered and
// written in large writes. *outputFailed tells that a write into fd failed (the piece can be placed again
// after RewindOnTheFly); the bytes placed are then undefined.
DWORD FillOnTheFlyFile(int fd, uint64_t offset, DWORD bytes, bool* outputFailed);
// Marks the position of the stream that RewindOnTheFly returns to.
void MarkOnTheFly();
// Returns to the marked position, reopening the source read there; false when that fails or the user aborts.
bool RewindOnTheFly();
// 0, or the failed step: 1 open, 2 short first read, 3 header size not 284, 4 short header, 5 size,
// 6 short record read, 7 image file.
int OpenOnTheFlyIndex(const char* indexFile);
void CloseOnTheFlyIndex();

// The first bytes of the error and fill blocks.
inline constexpr const char* kOtfErrorBlockText = "Tessaro On The Fly error block";
inline constexpr const char* kOtfFillBlockText = "Tessaro On The Fly fill block";
