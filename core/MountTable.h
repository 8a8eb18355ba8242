// The volumes of the computer as the source browser lists them: mounts of block devices and network file
// systems from the mount table, with their labels.
#pragma once

#include <vector>

#include "wintypes.h"

struct SourceVolume {
  CString mountPoint;
  CString fsType;
  CString source;  // device node or network source ("server:/path", "//server/share")
  unsigned major = 0;
  unsigned minor = 0;
  UINT driveType = 0;  // DRIVE_ codes
};

// Reads the mount table (default /proc/self/mountinfo): "/" and every mount of a block device (a loop-mounted
// image too) or a network file system, in table order, each mount point once; pseudo and system mounts and
// the system's own squashfs images are left out.
std::vector<SourceVolume> ReadSourceVolumes();
// Tests: another mount table file (empty restores the system's).
void SetSourceMountTable(const CString& path);

// The label of a block device from /dev/disk/by-label (empty when it has none).
CString VolumeLabelOf(const CString& device);
// "share on 'server'" parts of a network source; FALSE for a local one.
BOOL SplitNetworkSource(const CString& source, CString& share, CString& server);
