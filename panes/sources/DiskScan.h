// The disks "Computer" looks for Apple HFS volumes on: every target of the plain transport's adapters, LUN 0
// or, with "Scan All LUNs", LUNs 0 to 7. Only a logical unit that is really there counts (peripheral
// qualifier 0) and holds a disk (direct access or optical memory), so a device that answers INQUIRY for
// every LUN is not taken eight times.
#pragma once

#include <functional>
#include <vector>

#include "wintypes.h"

struct ScsiDiskAddress {
  BYTE adapter, target, lun;
};

std::vector<ScsiDiskAddress> FindHfsCandidateDisks(BOOL scanAllLuns);

// Adds the HFS volumes of a disk to a container; installed by the HFS reader (none: nothing is added).
class CSrcContainer;
void SetHfsVolumeLister(std::function<void(CSrcContainer* parent, const ScsiDiskAddress& disk)> lister);
void AddHfsVolumesOfDisk(CSrcContainer* parent, const ScsiDiskAddress& disk);
