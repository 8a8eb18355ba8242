// The recorder's own drive dropped on a data project: the disc in it can give the project its previous
// session ("Import or Copy?") or be copied like any other folder.
#pragma once

#include <functional>
#include <string>

#include "wintypes.h"

class CCDJobFSys;
class CDragInfo;

// Answers of the "Import or Copy?" question; IDCANCEL is Abort.
inline constexpr int kImportOrCopyImport = 6;
inline constexpr int kImportOrCopyCopy = 7;

// The window that asks; without one the drop is copied, as before the question existed.
using ImportOrCopyPromptFn = std::function<int()>;
void SetImportOrCopyPromptHandler(ImportOrCopyPromptFn handler);
// Asks the question: kImportOrCopyImport, kImportOrCopyCopy or IDCANCEL.
int AskImportOrCopy();

// The SCSI address of the drive mounted at a path; false when no optical drive is. Tests replace it (an
// empty function restores the session manager's drive list).
using MountedDriveLookupFn = std::function<bool(const std::string& mountPoint, LONG& host, LONG& target, LONG& lun)>;
void SetMountedDriveLookup(MountedDriveLookupFn lookup);

enum class RecorderDriveDrop {
  NotHandled,  // not the recorder's drive with an open ISO 9660 disc, or Copy: the drop goes on as files
  Imported,    // Import: the editor's Import Session command ran
  Refused,     // Abort, or the disc is not the one the project's session came from: nothing is added
};

// Handles a drop of the first chosen recorder's drive on the project; the recorder is let go again.
RecorderDriveDrop DropRecorderDrive(CCDJobFSys& job, const CDragInfo* drag);
