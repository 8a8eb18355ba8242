// The session manager: optical drives by SCSI address with their drive names and mount points, and
// reservation of a drive for this process (a per-device lock that records the holder's process id and
// owner text, so another holder can be named). Entries are looked up by name, as the program binds them.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

extern "C" {
// Autorun play is the desktop's business here; both answer 0 and change nothing.
DWORD DXL4VSDDisableAutoRunPlay();
DWORD DXL4VSDEnableAutoRunPlay();
// Address: LUN bits 0-7, target 8-15, host adapter 16-23. 0 reserved (also when this process holds it);
// 1 held by another owner, whose text goes into owner (80 bytes). owner in: this program's text.
LONG DXL4VSDReserveDevice(DWORD address, char* owner);
LONG DXL4VSDReleaseDevice(DWORD address);
// Reservation record: address in, holder pid out @0; own pid @4; owner text @8[80]; 2 @88.
LONG DXL4VSDReserveDeviceEx(BYTE* record);
LONG SessMgrGetSCSIIdForDriveLetter(char letter, BYTE* host, BYTE* target, BYTE* lun);
int SessMgrGetDriveLetterFromSCSIId(BYTE host, BYTE target, BYTE lun);
LONG SessMgrGetDeviceInfo();  // not available
LONG SessMgrGetDeviceCnt();
}

namespace sessmgr {

// One optical drive as the session manager knows it.
struct Drive {
  char letter = 0;     // 'D' onwards in address order
  BYTE host = 0, target = 0, lun = 0;
  std::string device;  // /dev/srN, or the disc file of a simulated recorder
  std::string mountPoint;  // where the drive's disc is mounted, empty when it is not
};

// The drives of every adapter (INQUIRY peripheral type 5), found on first use: a copy, as a rescan on
// another thread may replace the list.
std::vector<Drive> Drives();
// Asks every target at once and returns when all answered, or after a short wait with the drives that did:
// a drive slow to answer is listed when its answer comes (aspi::NoteMediumChange tells the windows), and
// keeps its letter meanwhile, so the others' letters do not move. A drive keeps its last answer while it is
// asked again and is never asked twice at once.
void RescanDrives();
// The mount point of a device from /proc/self/mountinfo (escapes decoded), empty when not mounted.
std::string MountPointOf(const std::string& device, const std::string& mountinfo = "/proc/self/mountinfo");

// Entries by their exported names ("_DXL4VSDReserveDevice@8", "SessMgrGetDriveLetterFromSCSIId", …);
// null for a name the library does not have.
void* ResolveEntry(const std::string& name);
// The library's file name; empty, as the session manager is part of the program.
const char* LibraryName();

}  // namespace sessmgr
