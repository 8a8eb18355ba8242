// The verify command of a data-disc project: runs the verify against the disc mounted at a folder, writes
// the verify log only when something was logged, and tells the user the outcome.
#pragma once

#include "DiscVerify.h"

// Verifies the job against the disc whose files are under discRoot (a mount point); readLabel reads the
// label of the disc in the drive now (again after each Retry and disc change), readRoot (when set) where
// its files are now. The log goes to logPath ("Verify Log") when anything was logged; the user may open
// it in the external editor, else it is removed. Returns the aborted flag.
BOOL RunDiscVerify(CCDJobFSys& job, const CString& discRoot, std::function<CString()> readLabel,
                   const CString& logPath, std::function<CString()> readRoot = {});
