// Temporary files: every temporary file the program makes is recorded under HKEY_CURRENT_USER
// "Software\Varnu\Tessaro\TempFiles" the moment its name is made, together with the process that owns
// it; the sweep at program exit deletes the files of this process and of processes that are no longer
// alive, so files left by a run that crashed go at the end of a later run, while the files of another
// running instance stay.
#pragma once

#include "wintypes.h"

inline constexpr const char* kTempFilesKey = "Software\\Varnu\\Tessaro\\TempFiles";
// The user's own temporary folder in the cache folder, when the one in the shared temporary folder is refused.
inline constexpr const char* kOwnTempFallbackName = "tessaro-tmp";

class CTempFileList {
 public:
  CTempFileList() = default;
  // Sweeps the recorded files.
  ~CTempFileList();
  CTempFileList(const CTempFileList&) = delete;
  CTempFileList& operator=(const CTempFileList&) = delete;

  // Makes the name folder/<first three characters of prefix><unique as 4 hex digits>.TMP into name (of any
  // length the folder's has). unique 0: a free number is chosen and the empty file is created exclusively
  // (0600, links not followed); otherwise only the name is made. The name is recorded with the tag.
  // Returns the number used, 0 on failure.
  static UINT RegisterTempFile(const char* folder, const char* prefix, UINT unique, CString& name, DWORD tag);
};

// CTempFileList::RegisterTempFile for callers without the list at hand.
inline UINT RegisterTempFile(const char* folder, const char* prefix, UINT unique, CString& name, DWORD tag) {
  return CTempFileList::RegisterTempFile(folder, prefix, unique, name, tag);
}

// Records a temporary file that the caller named and created itself (exclusively), with this process as
// its owner, so that a later sweep deletes it should the owner never finish.
void RecordTempFile(const char* path, DWORD tag);
// Forgets a recorded file that its owner renamed to its final name or deleted.
void ForgetTempFile(const char* path);
// Deletes a recorded file its owner is done with, and forgets it: a record left behind would be kept until the
// run ends, one more for every file a long run makes and deletes.
void RemoveTempFile(const char* path);

// Deletes every recorded file of this process or of a process no longer alive, and its value; removes
// the key once it is empty. 0 when the key does not exist, else 1.
BOOL SweepTempFiles();

// The program's list (created by the start-up at its place in the order; swept when it goes down).
CTempFileList* GetTempFileList();
void CreateTempFileList();
void DestroyTempFileList();
// Adds the list at its place in the start-up order (its sweep runs when the program goes down).
void RegisterTempFilesStep();

// The private folder of this run for temporary files inside chosen (the "Temporary Files" folder the
// user picked; GetTempPath() when empty): made once per process with mkdtemp ("tessaro-XXXXXX", 0700),
// kept open, and named through its descriptor ("/proc/self/fd/<n>/"), so everything made and opened in
// it stays in it even when someone who may write the chosen folder renames it away and puts something
// else at its name. With its trailing separator; empty when it cannot be made. Emptied and removed when
// the temporary-file list goes down.
// A run folder given as chosen is its own private folder.
CString PrivateTempFolder(const CString& chosen);
// The text with every name given through a run folder's descriptor given by the folder's real name inside
// the chosen folder: what messages, logs and reports show (the opening stays with the descriptor's name).
CString ShownTempNames(const CString& text);
// PrivateTempFolder for plug-ins loaded into the program, found by name in the running program
// (dlsym(RTLD_DEFAULT, "Q9_HostPrivateTempFolder")): the folder's name to open through into name and its
// shown name into real, both with their trailing separator; 0 when it cannot be made or a buffer is short.
extern "C" __attribute__((visibility("default"))) int Q9_HostPrivateTempFolder(const char* chosen, char* name,
                                                                              unsigned nameSize, char* real,
                                                                              unsigned realSize);
// True when other users may create, rename and delete names in folder: it is writable by others, or by
// a group that is not the user's own, and it lacks the sticky bit.
bool FolderOpenToOthers(const CString& folder);

// The user's own temporary folder, with its trailing separator: "<$TMPDIR or /tmp>/tessaro-<uid>/",
// created 0700; one that is not a folder owned by the user alone gives way to the user's own fallback
// ("<cache home>/tessaro-tmp/"); empty when neither can be made.
CString GetTempPath();
// The folder for temporary files as messages name it: chosen, else GetTempPath(), else the name the latter
// tried ("<$TMPDIR or /tmp>/tessaro-<uid>/").
CString TempFolderShownName(const CString& chosen);
