// The driver assignment over the SCSI layer's buses: hand-added simulated recorders ride on a bus of
// their own that survives a new scan.
#include <dirent.h>

#include <algorithm>
#include <mutex>

#include "OpeningAside.h"
#include "ScsiBus.h"
#include "recassign.h"

namespace {

// simulated holds the disc files that handBus was built from, so the two are changed together and
// under the mutex.
struct AssignmentState {
  std::mutex mutex;
  AssignmentDialog dialog;
  std::vector<std::string> simulated;
  std::shared_ptr<aspi::ScsiBus> handBus;
};

AssignmentState& State() {
  static AssignmentState state;
  return state;
}

// Makes the comma-separated list that MakeSimulatedBus is given: a and b become "a,b", and no
// files give an empty string.
std::string Join(const std::vector<std::string>& files) {
  std::string list;
  for (const std::string& f : files) list += (list.empty() ? "" : ",") + f;
  return list;
}

bool IsDriveNode(const std::string& path) {
  return path.rfind("/dev/sr", 0) == 0 || path.rfind("/dev/sg", 0) == 0;
}

// The block node of a generic SCSI node (/dev/sgN -> /dev/srM through sysfs); other paths stay.
std::string BlockNodeOf(const std::string& path) {
  if (path.rfind("/dev/sg", 0) != 0) return path;
  // substr(5) drops "/dev/", so /dev/sg1 looks in /sys/class/scsi_generic/sg1/device/block.
  const std::string folder = "/sys/class/scsi_generic/" + path.substr(5) + "/device/block";
  // Stays the answer when the folder is missing or has no sr entry, so the caller always gets a
  // usable string.
  std::string node = path;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name).rfind("sr", 0) == 0) node = "/dev/" + std::string(entry->d_name);
    closedir(dir);
  }
  return node;
}

// Whether a bus serves the path already.
bool Served(const std::vector<std::shared_ptr<aspi::ScsiBus>>& buses, const std::string& path) {
  // Paths are compared as text, so a /dev/sg name has to go through BlockNodeOf first to match a
  // bus that reports /dev/sr. Only LUN 0 of targets 0 to 15 is looked at.
  for (const auto& b : buses)
    for (BYTE target = 0; target < 16; ++target)
      if (b->HasTarget(target, 0) && b->DevicePath(target, 0) == path) return true;
  return false;
}

}  // namespace

std::vector<std::string> Q9RE_AssignableDrives() {
  std::vector<std::string> drives;
  if (aspi::OpeningUnderWay()) return drives;  // asked by a window: it looks again when the scan ended
  for (const auto& b : aspi::Buses())
    for (BYTE target = 0; target < 16; ++target) {
      if (!b->HasTarget(target, 0)) continue;
      const std::string path = b->DevicePath(target, 0);
      // Targets without a path are left out, and one that appears on two buses is listed once, in
      // the order first met.
      if (!path.empty() && std::find(drives.begin(), drives.end(), path) == drives.end()) drives.push_back(path);
    }
  return drives;
}

void Q9RE_SetAssignmentDialog(AssignmentDialog dialog) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().dialog = std::move(dialog);
}

std::vector<std::string> Q9RE_AssignedSimulatedRecorders() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().simulated;
}

void Q9RE_ForgetAssignedRecorders() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().simulated.clear();
  State().handBus.reset();
}

// The mutex is held through the scan and the bus building, so two assignments cannot mix their bus
// lists. The answer is 0, or RE_PARAMETER with the reason in error when the caller gave one.
DWORD Q9RE_ApplyAssignment(const RecorderAssignment& choice, std::string* error) {
  AssignmentState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return RE_PARAMETER;
  };
  if (choice.path.empty()) return fail("no device or disc file chosen");
  std::vector<std::shared_ptr<aspi::ScsiBus>> buses;
  if (choice.simulated) {
    // A second recorder on a disc file a recorder uses already would write over it.
    if (Served(aspi::Buses(), choice.path)) return 0;
    // Works on a copy, so that a file that fails below leaves the remembered list as it was.
    std::vector<std::string> files = s.simulated;
    if (std::find(files.begin(), files.end(), choice.path) == files.end()) files.push_back(choice.path);
    std::vector<std::string> warnings;
    std::shared_ptr<aspi::ScsiBus> bus =
        aspi::MakeSimulatedBus(Join(files), &warnings, aspi::SimulatedPace(), aspi::SimulatedNextDiscs(),
                               aspi::SimulatedFaults(), aspi::SimulatedAnswerDelay());
    // One warning rejects the whole choice, even if a bus was made. Nothing has been stored yet,
    // so the earlier hand-added recorders stay in use.
    if (!bus || !warnings.empty()) return fail(warnings.empty() ? "the disc file cannot be used" : warnings.front());
    // The new bus carries the earlier files as well, so it replaces the old hand bus. Keeping both
    // would serve those files twice.
    for (const auto& b : aspi::Buses())
      if (b != s.handBus) buses.push_back(b);
    buses.push_back(bus);
    s.simulated = files;
    s.handBus = bus;
  } else {
    if (!IsDriveNode(choice.path)) return fail(choice.path + " is no /dev/sr or /dev/sg drive");
    // Needed before the search, since a choice of /dev/sg1 may be served under its /dev/sr name.
    const std::string node = BlockNodeOf(choice.path);
    aspi::RescanBuses();
    buses = aspi::Buses();
    // Asked before the hand bus is appended, so only what the scan's buses serve counts as an
    // answering drive.
    const bool found = Served(buses, node);
    if (s.handBus) buses.push_back(s.handBus);
    if (!found) {
      // The scan's result is put in place even when the chosen drive is missing, together with the
      // hand bus, so a failed choice does not lose the simulated recorders.
      aspi::SetBuses(buses);
      return fail(choice.path + " does not answer as a drive");
    }
  }
  aspi::SetBuses(std::move(buses));
  return 0;
}

extern "C" DWORD Q9RE_ChangeRecAssignment(_q9recengdevice* device) {
  AssignmentDialog dialog;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    // The dialog is copied out and called without the lock. It may well apply its choice through
    // Q9RE_ApplyAssignment, which takes the same mutex and would otherwise wait for itself.
    dialog = State().dialog;
  }
  if (!device || !dialog) return 0;
  RecorderAssignment choice;
  // The dialog starts from the device's current path, and a path that is neither /dev/sr nor
  // /dev/sg is taken for a disc file. With host 0xFF it starts from an empty choice.
  if (device->host != 0xFF) {
    choice.path = aspi::DevicePathOf(device->host, device->target, device->lun);
    choice.simulated = !IsDriveNode(choice.path);
  }
  // 1 when the dialog returns true. 0 also covers a null device and the case that no dialog was
  // set.
  return dialog(*device, choice) ? 1 : 0;
}
