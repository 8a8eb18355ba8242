// The program's temporary and image folders kept usable, and the check of folder fields in dialogs.
#pragma once

#include "wintypes.h"

class CAppSettings;

// Texts of the folder picker and the folder check.
enum : UINT {
  IDS_FREE_SPACE_ON = 181,        // "Free space on %s: %s"
  IDS_FREE_SPACE_ON_DRIVE = 278,  // "Free space on drive %s: %s"
  IDS_ERROR_CREATING_FOLDER = 425,
  IDS_CREATE_MISSING_FOLDER = 547,
  IDS_TEMP_FOLDER_OPEN_TO_OTHERS = 6474000,
  IDS_TEMP_FOLDER_NOT_YOURS = 8020002,
};

// Name of the program's own temporary folder inside the best location.
inline constexpr const char* kProgramTempFolderName = "VarnuTmp";

// The best place for large temporary files: among the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache) and the user's temporary folder, the one on a fixed local drive with the most bytes free
// (ties keep the cache folder) where a file can be made. root receives it with a trailing separator;
// FALSE when none qualifies (root then names the cache folder).
BOOL FindBestTempDrive(CString& root);

// Replaces an "Image Base" (and with it "Image Files") or "Temporary Files" folder that cannot be
// written by the user's temporary folder when it lies on the best location's file system, else by
// "VarnuTmp" in the best location (created); then saves the "Directories" section. "Temporary Files"
// empty is the default (the user's own temporary folder, GetTempPath): it is never stored by name, a stored
// name of it becomes empty again, and a chosen folder that is another user's (not the system's) or a link
// is refused for the default (ReportRefusedTempFolder tells the user).
void SetupTempFolders(CAppSettings& settings);
void SetupTempFolders();
// The per-user default's names: "<$TMPDIR or /tmp>/tessaro-<uid>" and its fallback in the cache folder.
bool IsDefaultTempFolderName(const CString& folder);
// Shows the notice that the chosen temporary folder was refused, and where temporary files go instead,
// once; true when it was shown.
bool ReportRefusedTempFolder();
// The check above as a step of the start-up, after the settings and the temporary-file list.
void RegisterTempFoldersStep();

// Check of a folder field when a dialog's data are saved: a missing folder leads to the question 547
// and, on Yes, to its creation (425 when that fails); the folder must then be writable. FALSE fails
// the exchange. Nothing is checked when saveAndValidate is FALSE.
BOOL DDV_WritableFolder(BOOL saveAndValidate, const CString& folder);

// The notice that other users may change names in the chosen "Temporary Files" folder (FolderOpenToOthers);
// true when it was shown.
bool WarnOfSharedTempFolder(const CString& folder);
