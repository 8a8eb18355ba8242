/*
 * Finds the SCSI devices that may hold HFS volumes, and passes the listing of a disk's volumes to
 * a callback installed from outside.
 */
#include "DiskScan.h"

#include "aspi.h"

namespace {

// Created on first use, so it can be set at any point of the program's start.
HfsVolumeLister& Lister() {
  static HfsVolumeLister lister;
  return lister;
}

}  // namespace

std::vector<ScsiDiskAddress> FindHfsCandidateDisks(BOOL scanAllLuns) {
  std::vector<ScsiDiskAddress> out;
  for (HOST_ADAPTER* a = PlainAdapters(); a; a = a->next) {
    for (BYTE target = 0; target < 16; ++target) {
      // The adapter's own ID is no drive.
      if (target == a->scsiId) continue;
      for (BYTE lun = 0; lun < (scanAllLuns ? 8 : 1); ++lun) {
        BYTE inquiry[44] = {};
        const DWORD result = AspiInquiry(0, 0, a->number, target, lun, inquiry, sizeof inquiry);
        if (!ResultAcceptable(result)) continue;
        // The first INQUIRY byte holds the qualifier in its top three bits and the device type in
        // the lower five: 0x05 is a connected CD-ROM drive.
        const BYTE qualifier = inquiry[0] >> 5, type = inquiry[0] & 0x1F;
        if (qualifier == 0 && (type == 0 || type == 5 || type == 7)) out.push_back({a->number, target, lun});
      }
    }
  }
  return out;
}

void SetHfsVolumeLister(HfsVolumeLister lister) { Lister() = std::move(lister); }
bool HfsVolumeListerInstalled() { return static_cast<bool>(Lister()); }

BOOL AddHfsVolumesOfDisk(CSrcContainer* parent, const ScsiDiskAddress& disk, bool front) {
  return Lister() ? Lister()(parent, disk, front) : FALSE;
}
