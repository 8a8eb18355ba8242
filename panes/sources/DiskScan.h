// The disks "Computer" looks for Apple HFS volumes on: every target of the plain transport's adapters, LUN 0
// or, with "Scan All LUNs", LUNs 0 to 7. Only a logical unit that is really there counts (peripheral
// qualifier 0) and holds a disk (direct access, CD or DVD drive, optical memory), so a device that answers
// INQUIRY for every LUN is not taken eight times.
#pragma once

#include <functional>
#include <vector>

#include "wintypes.h"

struct ScsiDiskAddress {
  BYTE adapter, target, lun;
};

std::vector<ScsiDiskAddress> FindHfsCandidateDisks(BOOL scanAllLuns);

// Adds the HFS volumes of a disk to a container (at the end, or in front); installed by the HFS reader (none:
// nothing is added). FALSE when the disk has no Apple partition map.
class CSrcContainer;
using HfsVolumeLister = std::function<BOOL(CSrcContainer* parent, const ScsiDiskAddress& disk, bool front)>;
void SetHfsVolumeLister(HfsVolumeLister lister);
bool HfsVolumeListerInstalled();
BOOL AddHfsVolumesOfDisk(CSrcContainer* parent, const ScsiDiskAddress& disk, bool front = false);
