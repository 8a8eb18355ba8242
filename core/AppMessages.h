// The program's plain message boxes and the texts of system and file errors.
#pragma once

#include "wintypes.h"

// Caption of the program's boxes: the application's name once set (empty before).
void SetAppName(const CString& name);
CString GetAppName();

// Shows text with the application's name as caption; no result.
void AppMessageBox(const char* text, UINT type);
// The same with a string-table text; returns the button pressed.
int AppMessageBoxId(UINT id, UINT type);

// The system's text for an error code (errno values); 0 gives "", (DWORD)-1 takes the thread's last error.
CString GetSystemErrorText(DWORD code = DWORD(-1));

// Why an output (image, report, project, converted file) was not put at its name: a device, FIFO or socket
// stands there (ENOTSUP), a folder (EISDIR), or the name changed while the new file was written (ESTALE);
// otherwise the system's text.
CString GetOutputErrorText(int error);

// File error causes and their texts.
enum FileErrorCause : int {
  kFileErrNone = 0, kFileErrGeneric, kFileErrNotFound, kFileErrBadPath, kFileErrTooManyOpen,
  kFileErrAccessDenied, kFileErrInvalidFile, kFileErrRemoveCurrentDir, kFileErrDirectoryFull,
  kFileErrBadSeek, kFileErrHardIO, kFileErrSharingViolation, kFileErrLockViolation, kFileErrDiskFull,
  kFileErrEndOfFile
};
CString GetFileErrorText(int cause);
// The cause that matches an errno value.
int FileErrorCauseFromErrno(int error);

// "<message>\n(<code> - <code2 in hex>)" with an optional detail line, exclamation icon, OK button.
void ShowErrorCodeBox(UINT messageId, int code, int code2, const char* detail = nullptr);
// The text ShowErrorCodeBox shows.
CString FormatErrorCodeText(const CString& message, int code, int code2, const char* detail);
