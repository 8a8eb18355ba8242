// Drive types of source folders, remembered per file system (device id) for one batch of adding: every
// folder of a file system lies on the same drive, and each look-up reads the system's mount table.
#pragma once

#include "wintypes.h"

// The drive type (DRIVE_ values) of the folder's drive.
UINT BatchDriveType(const CString& folder);
// Whether the folder lies on a separate medium (OnSeparateMedium).
bool BatchOnSeparateMedium(const CString& folder);
// While it lives, the folder at path is known to lie on the file system device (as the folder's reader
// examined it): look-ups of that folder take it instead of examining the folder again. Scopes nest.
class KnownFolderDeviceScope {
 public:
  KnownFolderDeviceScope(const CString& path, unsigned long long device);
  ~KnownFolderDeviceScope();
  KnownFolderDeviceScope(const KnownFolderDeviceScope&) = delete;
  KnownFolderDeviceScope& operator=(const KnownFolderDeviceScope&) = delete;

 private:
  const CString* previousPath_;
  unsigned long long previousDevice_;
};
// Forgets what the last batch learned (a medium may have changed since).
void ForgetBatchDriveTypes();
