// The on-the-fly data source: turns an image index file back into the byte stream of its data track,
// run by run (image data, source files, node data, zero run-out), on the write worker. One open index and
// one open source at a time; process-wide state, no lock.
#pragma once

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
// 0, or the failed step: 1 open, 2 short first read, 3 header size not 284, 4 short header, 5 size,
// 6 short record read, 7 image file.
int OpenOnTheFlyIndex(const char* indexFile);
void CloseOnTheFlyIndex();

// The first bytes of the error and fill blocks.
inline constexpr const char* kOtfErrorBlockText = "Tessaro On The Fly error block";
inline constexpr const char* kOtfFillBlockText = "Tessaro On The Fly fill block";
