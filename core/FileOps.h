// File system checks and file operations: existence and writability tests, slow-source detection, folder
// chains, quiet deletion, free disk space, block copies with progress, and a scoped current directory.
// None shows a message; every function may run on a worker thread (CCurDirSaver: GUI thread only).
#pragma once

#include <sys/types.h>

#include <functional>

#include "wintypes.h"

// Name of the file that writability tests create in the folder under test.
inline constexpr const char* kWritableTestFile = "@@ZEBTMP@@.@@@";

// What FindFileData reports of the first match.
struct FileFindData {
  CString name;  // name of the match, without its folder
  bool isFolder = false;
  ULONGLONG size = 0;
  time_t modified = 0;
};

// 1 when the path names an existing file or folder; the wildcards * and ? are honoured. A path that ends with
// a separator names no file and gives 0.
BOOL PathExists(const char* path);
// As PathExists, with what was found of the first match.
BOOL FindFileData(const char* path, FileFindData* data);
// 1 when the folder exists (an empty name gives 0).
BOOL FolderExists(const char* folder);
// 1 when a file can be created in the folder (a local file system's root "/" never counts).
BOOL IsFolderWritable(CString folder);
BOOL IsFolderWritableSz(const char* folder);
// 1 when the file can be opened for writing, or created (and is removed again).
BOOL IsFileWritable(const char* file);
BOOL IsFileWritableStr(const CString& file);
// 1 when the path lies on a removable, remote or optical drive and the setting "Force Image" of section
// "ISO9660" is on.
BOOL IsSlowSourcePath(CString path);
// The same with the setting's value given.
BOOL IsSlowSourcePathWith(const CString& path, BOOL forceImage);
// Creates every missing folder of the path; 0 at the first failure (the folders before it stay).
BOOL CreateFolderPath(const char* folder);
// Deletes the file; a null or empty name, a missing or undeletable file is ignored.
void RemoveFileQuietly(const char* file);
// Bytes free for the caller, total bytes and total free bytes of the file system holding root; each
// pointer may be null. 1 on success.
BOOL GetDiskSpace(const char* root, ULONGLONG* freeForCaller, ULONGLONG* total, ULONGLONG* totalFree);
// 1 when the file system holding the folder takes no file of 4 GiB or more (FAT).
BOOL FolderCapsFilesBelow4GiB(const char* folder);
// Tests answer for the file system instead (empty: the file system's own answer).
void SetFileSizeCapProbe(std::function<BOOL(const char* folder)> probe);

// CopyOrAppendFile flags.
enum : UINT {
  COPY_APPEND = 1,           // append, creating the target when missing
  COPY_APPEND_EXISTING = 2,  // append to an existing target only
  COPY_MOVE = 4,             // delete the source after a complete copy
  COPY_TO_HANDLE = 8,        // the target is an open file descriptor (CopyOrAppendFileToHandle)
};
inline constexpr size_t kCopyBufferSize = 2097152;
// Progress: the share copied before the block just written, in whole percent; 0 stops the copy.
typedef int (*CopyProgressProc)(int percent);

// Copies (or appends) the whole source to the target in 2 MiB blocks; 1 when all was copied. A created
// target appears under its name only when complete; a failed append is cut back to the target's old
// length. COPY_TO_HANDLE is refused here (use the handle form).
BOOL CopyOrAppendFile(const char* source, const char* target, UINT flags, CopyProgressProc progress);
// The same into an open file descriptor, written at its current position; it is neither opened, moved
// nor closed here (COPY_TO_HANDLE is implied; COPY_MOVE is honoured).
BOOL CopyOrAppendFileToHandle(const char* source, int targetFd, UINT flags, CopyProgressProc progress);

// Makes a directory current for the lifetime of the object and restores the previous one after.
class CCurDirSaver {
 public:
  explicit CCurDirSaver(const char* directory);
  ~CCurDirSaver();
  CCurDirSaver(const CCurDirSaver&) = delete;
  CCurDirSaver& operator=(const CCurDirSaver&) = delete;

 private:
  char saved_[4096] = {};
  CString directory_;
};
