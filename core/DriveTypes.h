// Drive types of mounted file systems. A "drive" is the mount that holds a path: its type comes from the
// file system type (statfs), the mount table (/proc/self/mountinfo) and the block device's removable flag.
#pragma once

#include "wintypes.h"

enum : UINT {
  DRIVE_UNKNOWN = 0,
  DRIVE_NO_ROOT_DIR = 1,  // the path does not exist
  DRIVE_REMOVABLE = 2,
  DRIVE_FIXED = 3,
  DRIVE_REMOTE = 4,
  DRIVE_CDROM = 5,
  DRIVE_RAMDISK = 6,
};

// The type of the mount holding the existing path.
UINT GetDriveType(const char* path);

// The mount point holding the existing path (empty when it cannot be found).
CString GetMountPointOf(const char* path);

// The type a mount of this file system type on this device (major:minor, 0:0 for none) has.
UINT ClassifyMount(const CString& fsType, unsigned major, unsigned minor);
