// What "Computer" learns by asking the drives: the optical drives (found again by INQUIRY of every target)
// with the device type each answers, and the disks that hold an Apple partition map with their partitions.
// Asking sends commands to every target: the source browser asks on a worker and hands the answer to the
// fill; a fill without an answer at hand asks itself.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "DiskScan.h"
#include "hfsvol.h"
#include "sessmgr.h"

struct ComputerDrives {
  std::vector<sessmgr::Drive> optical;
  std::vector<int> deviceTypes;  // per optical drive: its INQUIRY device type, -1 when it did not answer
  struct HfsDisk {
    ScsiDiskAddress disk;
    std::vector<HFS_PARTITION_INFO> partitions;
  };
  std::vector<HfsDisk> hfsDisks;  // only when the HFS reader is installed
};

// Asks the drives (from any thread), the CD-ROM emulator's search among them; rescan finds the drives again
// first. Every drive is asked at once: a drive that has not answered within a short wait has its last
// device type (-1 before its first answer), and when its answer comes the windows hear of a device change.
ComputerDrives AskComputerDrives(BOOL scanAllLuns, bool rescan);
// Waits up to limit until no drive is still answering (tests, before they take their drives away).
bool AwaitComputerDrivesAnswered(std::chrono::milliseconds limit);
// The answer the next fills of "Computer" take instead of asking (null: they ask themselves). The source
// browser keeps its last answer here (an empty one until the drives first answered), so no fill of its own
// asks a drive.
void SetKnownComputerDrives(std::shared_ptr<const ComputerDrives> drives);
std::shared_ptr<const ComputerDrives> KnownComputerDrives();
