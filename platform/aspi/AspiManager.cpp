// The ASPI manager over our buses: adapter inquiry and command execution, synchronously.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "AspiEvent.h"
#include "OpeningAside.h"
#include "ScsiBus.h"
#include "aspi.h"

namespace aspi {

namespace {

// Never destroyed: a drive node may open, or the transports' opening end, while the program ends.
struct Manager {
  std::atomic<unsigned> mediumChanges{0};
  std::mutex busMutex;
  std::vector<std::shared_ptr<ScsiBus>> buses;
  bool scanned = false;
  unsigned scans = 0;  // counts the bus lists set: a drive that opens late joins only the list of its scan
  std::vector<std::string> warnings;
  std::vector<UnopenedDrive> unopened;
  std::vector<UnopenedDrive> lastUnopened;  // what the last scan could not open, kept for the windows
};

Manager& M() {
  static Manager* manager = new Manager;
  return *manager;
}

std::shared_ptr<ScsiBus> BusAt(BYTE number) {
  std::lock_guard<std::mutex> lock(M().busMutex);
  return number < M().buses.size() ? M().buses[number] : nullptr;
}

// A drive whose node opened after its scan went on joins that scan's list at its end (the adapters listed
// keep their numbers), and the windows look again.
void AddLateBus(unsigned scan, std::shared_ptr<ScsiBus> bus) {
  {
    std::lock_guard<std::mutex> lock(M().busMutex);
    if (scan != M().scans || !M().scanned) return;  // the list was replaced meanwhile
    M().buses.push_back(std::move(bus));
  }
  NoteMediumChange();
}

}  // namespace

std::vector<std::shared_ptr<ScsiBus>> Buses() {
  AwaitOpening();
  {
    std::lock_guard<std::mutex> lock(M().busMutex);
    if (M().scanned) return M().buses;
  }
  RescanBuses();
  std::lock_guard<std::mutex> lock(M().busMutex);
  return M().buses;
}

void SetBuses(std::vector<std::shared_ptr<ScsiBus>> buses, std::vector<UnopenedDrive> unopened) {
  std::lock_guard<std::mutex> lock(M().busMutex);
  M().buses = std::move(buses);
  M().lastUnopened = std::move(unopened);
  M().scanned = true;
  ++M().scans;
}

void RescanBuses() {
  std::vector<UnopenedDrive> unopened;
  unsigned scan = 0;
  {
    std::lock_guard<std::mutex> lock(M().busMutex);
    scan = M().scans + 1;  // the number SetBuses gives the list of this scan
  }
  std::vector<std::shared_ptr<ScsiBus>> buses =
      ScanSgioBuses(&unopened, [scan](std::shared_ptr<ScsiBus> bus) { AddLateBus(scan, std::move(bus)); });
  std::vector<std::string> warnings;
  if (const char* list = std::getenv("TESSARO_SIMULATED_RECORDER"); list && *list)
    if (auto sim = MakeSimulatedBus(list, &warnings, SimulatedPace(), SimulatedNextDiscs(), SimulatedFaults(),
                                      SimulatedAnswerDelay()))
      buses.push_back(sim);
  if (const char* emulator = std::getenv("TESSARO_SIMULATED_EMULATOR"); emulator && std::strcmp(emulator, "1") == 0)
    buses.push_back(MakeSimulatedEmulatorBus());
  SetBuses(std::move(buses), unopened);
  std::lock_guard<std::mutex> lock(M().busMutex);
  M().warnings.insert(M().warnings.end(), warnings.begin(), warnings.end());
  M().unopened = std::move(unopened);
}

void ForgetBuses() {
  std::lock_guard<std::mutex> lock(M().busMutex);
  M().buses.clear();
  M().lastUnopened.clear();
  M().scanned = false;
  ++M().scans;
}

std::vector<UnopenedDrive> UnopenedDrives() {
  std::lock_guard<std::mutex> lock(M().busMutex);
  return M().lastUnopened;
}

unsigned MediumChanges() { return M().mediumChanges.load(); }
void NoteMediumChange() { ++M().mediumChanges; }

std::vector<std::string> TakeBusWarnings() {
  std::lock_guard<std::mutex> lock(M().busMutex);
  return std::exchange(M().warnings, {});
}

std::vector<UnopenedDrive> TakeUnopenedDrives() {
  std::lock_guard<std::mutex> lock(M().busMutex);
  return std::exchange(M().unopened, {});
}

std::string ManagerName() { return "SG_IO"; }

std::string DevicePathOf(BYTE adapter, BYTE target, BYTE lun) {
  if (OpeningUnderWay()) return {};  // asked by a window: nothing is known before the buses were scanned
  Buses();
  std::shared_ptr<ScsiBus> bus = BusAt(adapter);
  return bus ? bus->DevicePath(target, lun) : std::string();
}

KernelDevice KernelDeviceAt(BYTE adapter, BYTE target, BYTE lun) {
  if (OpeningUnderWay()) return {};
  Buses();
  std::shared_ptr<ScsiBus> bus = BusAt(adapter);
  return bus && bus->HasTarget(target, lun) ? bus->KernelDeviceOf(target, lun) : KernelDevice{};
}

bool WriteAccessOf(BYTE adapter, BYTE target, BYTE lun) {
  Buses();
  std::shared_ptr<ScsiBus> bus = BusAt(adapter);
  return !bus || bus->WriteAccess(target, lun);
}

}  // namespace aspi

using namespace aspi;

extern "C" DWORD GetASPI32SupportInfo() {
  const size_t count = Buses().size();
  if (count == 0) return 0xE300;
  return DWORD(SS_COMP) << 8 | DWORD(count > 255 ? 255 : count);
}

extern "C" DWORD SendASPI32Command(void* srb) {
  if (!srb) return SS_INVALID_SRB;
  BYTE* cmd = static_cast<BYTE*>(srb);
  switch (cmd[0]) {
    case SC_HA_INQUIRY: {
      auto* inq = static_cast<SRB_HAInquiry*>(srb);
      Buses();
      std::shared_ptr<ScsiBus> bus = BusAt(inq->SRB_HaId);
      if (!bus) return inq->SRB_Status = SS_INVALID_HA;
      inq->HA_Count = BYTE(Buses().size());
      inq->HA_SCSI_ID = bus->OwnId();
      std::memset(inq->HA_ManagerId, 0, sizeof inq->HA_ManagerId);
      std::strncpy(inq->HA_ManagerId, "TESSARO SCSI", sizeof inq->HA_ManagerId);
      std::string id = bus->Identifier().substr(0, 16);
      std::memset(inq->HA_Identifier, 0, sizeof inq->HA_Identifier);
      std::memcpy(inq->HA_Identifier, id.data(), id.size());
      return inq->SRB_Status = SS_COMP;
    }
    case SC_EXEC_SCSI_CMD: {
      auto* exec = static_cast<SRB_ExecSCSICmd*>(srb);
      AwaitOpening();
      auto* event = static_cast<AspiEvent*>(exec->SRB_PostProc);
      exec->SRB_Hdr_Rsvd = 0;
      std::shared_ptr<ScsiBus> bus = BusAt(exec->SRB_HaId);
      if (!bus) return exec->SRB_Status = SS_INVALID_HA;
      if (exec->SRB_CDBLen == 0 || exec->SRB_CDBLen > 16 || (exec->SRB_BufLen && !exec->SRB_BufPointer))
        return exec->SRB_Status = SS_INVALID_SRB;
      if (!bus->HasTarget(exec->SRB_Target, exec->SRB_Lun)) {
        exec->SRB_HaStat = HASTAT_SEL_TO;
        exec->SRB_Status = SS_ERR;
        if (event) event->Set();
        return SS_ERR;
      }
      Direction dir = (exec->SRB_Flags & SRB_DIR_OUT) ? Direction::kOut
                      : (exec->SRB_Flags & SRB_DIR_IN) ? Direction::kIn
                                                       : Direction::kNone;
      DWORD timeout = exec->SRB_Rsvd3[0] | DWORD(exec->SRB_Rsvd3[1]) << 8 | DWORD(exec->SRB_Rsvd3[2]) << 16 |
                      DWORD(exec->SRB_Rsvd3[3]) << 24;
      ExecOutcome out = bus->Execute(exec->SRB_Target, exec->SRB_Lun, dir, exec->CDBByte, exec->SRB_CDBLen,
                                     exec->SRB_BufPointer, exec->SRB_BufLen, timeout ? timeout : 600000);
      if (out.timedOut) {
        exec->SRB_Status = SS_PENDING;
        if (event) event->Expire();
        return SS_PENDING;
      }
      exec->SRB_Hdr_Rsvd = DWORD(out.systemError);
      exec->SRB_HaStat = out.haStat;
      exec->SRB_TargStat = out.targStat;
      std::memcpy(exec->SenseArea, out.sense, sizeof exec->SenseArea);
      exec->SRB_Status = out.srbStatus;
      if (event) event->Set();
      return out.srbStatus;
    }
    case SC_ABORT_SRB: {
      auto* abort = static_cast<SRB_Abort*>(srb);
      return abort->SRB_Status = SS_COMP;  // commands never outlive their submission here
    }
    default:
      return cmd[1] = SS_INVALID_CMD;
  }
}
