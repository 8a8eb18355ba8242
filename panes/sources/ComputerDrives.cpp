#include "ComputerDrives.h"

#include <algorithm>
#include <mutex>

#include "AskAtOnce.h"
#include "EmulatorControl.h"
#include "ScsiBus.h"
#include "aspi.h"

namespace {

std::mutex g_mutex;
std::shared_ptr<const ComputerDrives> g_known;

// The drives' device types, asked of every drive at once. A drive that answers after its pass went on
// tells the windows, which read "Computer" again and find its answer here.
aspi::AskAtOnce<int>& DeviceTypes() {
  static auto* board = new aspi::AskAtOnce<int>([](const aspi::DriveKey&, const int&) { aspi::NoteMediumChange(); });
  return *board;  // lives with the program: a drive's answer may come while it ends
}

}  // namespace

ComputerDrives AskComputerDrives(BOOL scanAllLuns, bool rescan) {
  ComputerDrives out;
  FindEmulator();  // searched here once, so that the fill knows the emulator's drive without asking
  if (rescan) sessmgr::RescanDrives();
  out.optical = sessmgr::Drives();
  const std::vector<std::shared_ptr<aspi::ScsiBus>> buses = aspi::Buses();
  std::vector<aspi::DriveKey> keys;
  for (const sessmgr::Drive& d : out.optical) {
    aspi::DriveKey key{d.host, d.target, d.lun, {}};
    if (size_t(d.host) < buses.size()) key.owner = buses[d.host];
    keys.push_back(std::move(key));
  }
  for (const std::optional<int>& type : DeviceTypes().Ask(keys, [](const aspi::DriveKey& d) {
         BYTE inquiry[44] = {};
         const DWORD result = HvlInquiry(0, 0, d.adapter, d.target, d.lun, inquiry, sizeof inquiry);
         return ResultAcceptable(result) ? inquiry[0] & 0x1F : -1;
       }))
    out.deviceTypes.push_back(type.value_or(-1));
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

bool AwaitComputerDrivesAnswered(std::chrono::milliseconds limit) { return DeviceTypes().AwaitQuiet(limit); }

void SetKnownComputerDrives(std::shared_ptr<const ComputerDrives> drives) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_known = std::move(drives);
}

std::shared_ptr<const ComputerDrives> KnownComputerDrives() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_known;
}
