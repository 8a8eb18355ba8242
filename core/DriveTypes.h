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

// Whether a mount is a medium of its own rather than part of the user's disk, so that links on it leading
// off it must not pull the user's files in: optical and removable drives, disk images mounted through a
// loop device (any block device backed by a file), and user mounts (FUSE, udisks' under /media and
// /run/media).
bool IsSeparateMedium(const CString& fsType, unsigned major, unsigned minor, const CString& mountPoint);
// IsSeparateMedium for the mount holding the existing path.
bool OnSeparateMedium(const char* path);
