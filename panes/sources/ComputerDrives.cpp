#include "ComputerDrives.h"

#include <algorithm>
#include <mutex>

#include "EmulatorControl.h"
#include "aspi.h"

namespace {

std::mutex g_mutex;
std::shared_ptr<const ComputerDrives> g_known;

}  // namespace

ComputerDrives AskComputerDrives(BOOL scanAllLuns, bool rescan) {
  ComputerDrives out;
  FindEmulator();  // searched here once, so that the fill knows the emulator's drive without asking
  if (rescan) sessmgr::RescanDrives();
  out.optical = sessmgr::Drives();
  for (const sessmgr::Drive& d : out.optical) {
    BYTE inquiry[44] = {};
    const DWORD result = HvlInquiry(0, 0, d.host, d.target, d.lun, inquiry, sizeof inquiry);
    out.deviceTypes.push_back(ResultAcceptable(result) ? inquiry[0] & 0x1F : -1);
  }
  if (!HfsVolumeListerInstalled()) return out;
  for (const ScsiDiskAddress& disk : FindHfsCandidateDisks(scanAllLuns)) {
    int count = 64;
    std::vector<HFS_PARTITION_INFO> parts(64);
    if (Q9volGetPartitions(disk.adapter, disk.target, 0, &count, parts.data()) != HFS_OK) continue;
    parts.resize(size_t(std::clamp(count, 0, int(parts.size()))));
    out.hfsDisks.push_back({disk, std::move(parts)});
  }
  return out;
}

void SetKnownComputerDrives(std::shared_ptr<const ComputerDrives> drives) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_known = std::move(drives);
}

std::shared_ptr<const ComputerDrives> KnownComputerDrives() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_known;
}
