/*
 * Shows the program's message boxes and turns error numbers into texts for them. The three
 * functions that show a box hand a text, a caption and a type to the message service; the caption
 * is the one shared name, read when the box is shown. The other functions map errno values, file
 * error causes and code pairs to strings and show nothing themselves.
 */
#include "AppMessages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "MessageService.h"
#include "ResStrings.h"

namespace {

std::mutex g_nameLock;
CString g_appName;

}  // namespace

void SetAppName(const CString& name) {
  std::lock_guard<std::mutex> guard(g_nameLock);
  g_appName = name;
}

CString GetAppName() {
  std::lock_guard<std::mutex> guard(g_nameLock);
  // The copy is made while the guard still holds the lock, so another thread's SetAppName cannot
  // change the text halfway through.
  return g_appName;
}

void AppMessageBox(const char* text, UINT type) {
  GetMessageService().Show({text ? text : "", GetAppName(), type});
}

int AppMessageBoxId(UINT id, UINT type) { return GetMessageService().Show({LoadResString(id), GetAppName(), type}); }

CString GetSystemErrorText(DWORD code) {
  // errno is read before any other call here, since a library call could overwrite it.
  int error = code == DWORD(-1) ? errno : int(code);
  if (error == 0) return {};
  char buffer[512];
  buffer[0] = 0;
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text ? CString(text) : CString();
}

CString GetOutputErrorText(int error) {
  switch (error) {
    case ENOTSUP: return LoadResString(10580001);
    case EISDIR: return LoadResString(10580002);
    case ESTALE: return LoadResString(10580003);
    default: return GetSystemErrorText(DWORD(error));
  }
}

CString GetFileErrorText(int cause) {
  // The index is the FileErrorCause value, so the entries must keep the enum's order:
  // kFileErrDiskFull is 13 and picks 540.
  static const UINT kIds[] = {495, 365, 543, 362, 545, 542, 551, 539, 548, 552, 549, 525, 550, 540, 541};
  if (cause < 0 || cause >= int(sizeof kIds / sizeof kIds[0])) return {};
  return LoadResString(kIds[cause]);
}

int FileErrorCauseFromErrno(int error) {
  switch (error) {
    case 0: return kFileErrNone;
    case ENOENT: return kFileErrNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: case EINVAL: return kFileErrBadPath;
    case EMFILE: case ENFILE: return kFileErrTooManyOpen;
    case EACCES: case EPERM: case EROFS: case EISDIR: case EEXIST: return kFileErrAccessDenied;
    case EBADF: return kFileErrInvalidFile;
    case EBUSY: return kFileErrSharingViolation;
    case ESPIPE: case EOVERFLOW: return kFileErrBadSeek;
    case EIO: return kFileErrHardIO;
    case ENOSPC: case EDQUOT: case EFBIG: return kFileErrDiskFull;
    case EDEADLK: case ENOLCK: return kFileErrLockViolation;
    default: return kFileErrGeneric;
  }
}

CString FormatErrorCodeText(const CString& message, int code, int code2, const char* detail) {
  char numbers[64];
  // code2 goes through unsigned, so a negative value prints as its two's complement: codes 5 and
  // -1 give "(5 - ffffffff)".
  std::snprintf(numbers, sizeof numbers, "\n(%d - %x)", code, static_cast<unsigned>(code2));
  CString text = message + numbers;
  if (detail) {
    text += "\r\n";
    text += detail;
  }
  return text;
}

void ShowErrorCodeBox(UINT messageId, int code, int code2, const char* detail) {
  GetMessageService().Show(
      {FormatErrorCodeText(LoadResString(messageId), code, code2, detail), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
}
