// Flags, status bits and the outside hooks of adding sources to a data disc's tree
// (CFsDirEntry::AddFromSource and its wrappers).
#pragma once

#include <functional>

#include "FsEntry.h"
#include "wintypes.h"

// AddFromSource flags.
enum : int {
  FSA_ISO = 0x001,     // make an ISO 9660 node
  FSA_JOLIET = 0x002,  // make a Joliet node
  FSA_RESET = 0x100,   // start of a batch: forget the remembered answer; adds nothing
  FSA_DISK = 0x200,    // source: FsFindData plus its folder path
  FSA_HFS = 0x400,     // source: an HFS catalog record
  FSA_COPY = 0x800,    // source: an existing tree entry
};

// Status word.
enum : WORD {
  FSAS_FILE_ISO = 0x0005,
  FSAS_FILE_JOLIET = 0x0009,
  FSAS_DIR_ISO = 0x0006,
  FSAS_DIR_JOLIET = 0x000A,
  FSAS_NAME = 0x0020,
  FSAS_CANCELLED = 0x0040,
  FSAS_NESTING = 0x0080,
  // Nothing added, nothing wrong: the previous session holds a file of that name and the old-versions rule
  // keeps it (the file is on the disc already, or the user's setting leaves the old version in place).
  FSAS_OLD_VERSION_KEPT = 0x0100,
};

// Answers of the conflict prompt.
enum : int { CONFLICT_ABORT = 2, CONFLICT_DISCARD = 3, CONFLICT_CHANGE = 4, CONFLICT_IGNORE = 5 };

// The name-conflict prompt (the Conflict dialog): name (replaced on CONFLICT_CHANGE), status, tree, clashing
// entry or null, isFolder, apply-to-all flag or null, remembered answer or -1 → answer. Without a handler
// every clash is discarded.
using ConflictPromptFn = std::function<int(CString& name, WORD status, BOOL joliet, CFsEntry* clash, BOOL isFolder,
                                           int* applyAll, int remembered)>;
void SetConflictPromptHandler(ConflictPromptFn handler);
int ConflictPrompt(CString& name, WORD status, BOOL joliet, CFsEntry* clash, BOOL isFolder, int* applyAll,
                   int remembered);

// Where the prompt's name goes: the folder and, for a rename, the entry renamed. The adding and renaming
// code set it for the time of a prompt, so that the proposal is unique there (NameProposal.h).
struct ConflictPlace {
  const CFsDirEntry* folder = nullptr;
  const CFsEntry* renamed = nullptr;
};
const ConflictPlace& CurrentConflictPlace();
class ScopedConflictPlace {
 public:
  explicit ScopedConflictPlace(ConflictPlace place);
  ~ScopedConflictPlace();
  ScopedConflictPlace(const ScopedConflictPlace&) = delete;
  ScopedConflictPlace& operator=(const ScopedConflictPlace&) = delete;

 private:
  ConflictPlace previous_;
};

// The old-versions question ("Multisession - Old versions found"): the file's name; returns the choice
// 0-3 (the dialog presets its own last choice), or -1 for Cancel; keep set when the choice is to be
// stored. Without a handler: choice 3 (keep the old version, add nothing).
using OldVersionsPromptFn = std::function<int(const CString& file, BOOL& keep)>;
void SetOldVersionsPromptHandler(OldVersionsPromptFn handler);

// Status-line texts while folders are added ("Adding %s"; empty clears the line).
void SetAddProgressHandler(std::function<void(const CString&)> handler);

// What was left out while sources were added, one text per item (a link or a mount that loops back to a folder
// that holds it, a folder that cannot be read, a pipe, socket or device, a link whose target is missing, a link
// off a removable medium), with its path. Without a handler each
// text is shown in a message box. Returns the handler it replaces.
std::function<void(const CString&)> SetAddNoticeHandler(std::function<void(const CString& text)> handler);

// The root of the removable medium (disc, memory stick) that holds a folder, empty when it is on none: a
// source there whose real path (through its own or a folder's link) leads off that root is left out and
// named. Null restores the lookup through the mount table (removable and optical drives); tests set theirs.
void SetRemovableMediumLookup(std::function<CString(const CString& folder)> lookup);
// The root of the removable medium a source path lies on as written: that of the nearest folder above it
// on one (so a folder link on the medium that now leads elsewhere still counts as on it), empty when none
// is. Reading checks what it opened against it.
CString SourceMediumRoot(const CString& path);
// The file open in fd lies off the medium at root (its real name is not root or below it).
bool OpenFileLeadsOffMedium(int fd, const CString& root);

// The source path is a symbolic link to a folder that holds it (or to the link's own folder).
BOOL IsLinkToHoldingFolder(const CString& path);

// The user asked to stop adding (the Escape key): the next item asks "Do you really want to cancel?".
// Any thread may call it.
void RequestAddCancel();
