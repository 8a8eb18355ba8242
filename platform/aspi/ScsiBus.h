// The backends under the ASPI manager: each bus is one host adapter with its targets.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wintypes.h"

namespace simrec {
class SimRecorder;
}

namespace aspi {

enum class Direction { kNone, kIn, kOut };

// What a command came to, in ASPI terms.
struct ExecOutcome {
  BYTE srbStatus = 0x01;  // SS_COMP or SS_ERR
  BYTE haStat = 0;
  BYTE targStat = 0;
  BYTE sense[18] = {};    // fixed format
  bool timedOut = false;  // the command did not complete in time
  DWORD residual = 0;     // bytes not transferred
  int systemError = 0;    // errno of a pass-through the system refused (the command never reached the drive)
};

// The outcome as a drive's CHECK CONDITION with fixed-format sense (key, ASC, ASCQ).
inline ExecOutcome& SetCheckCondition(ExecOutcome& out, BYTE key, BYTE asc, BYTE ascq) {
  out.srbStatus = 0x04;
  out.targStat = 0x02;
  out.sense[0] = 0x70;
  out.sense[2] = key;
  out.sense[7] = 10;
  out.sense[12] = asc;
  out.sense[13] = ascq;
  return out;
}

// Where the system serves a drive: its kernel driver, device node and SCSI address
// ("host:channel:target:lun"); empty fields are not known.
struct KernelDevice {
  std::string driver;
  std::string node;
  std::string address;
};

// The kernel device of a block device ("sr0") as sysfs under sysRoot ("/sys") describes it.
KernelDevice ReadKernelDevice(const std::string& sysRoot, const std::string& blockName);

class ScsiBus {
 public:
  virtual ~ScsiBus() = default;
  virtual std::string Identifier() const = 0;  // at most 16 characters
  virtual BYTE OwnId() const { return 0xFF; }   // never a target id, so scans skip nothing
  virtual bool HasTarget(BYTE target, BYTE lun) const = 0;
  // The node a target is reached by: /dev/srN for a real drive, the disc file of a simulated recorder.
  virtual std::string DevicePath(BYTE target, BYTE lun) const = 0;
  // False when the target's node may only be opened for reading: the system then refuses the commands
  // that write.
  virtual bool WriteAccess(BYTE /*target*/, BYTE /*lun*/) { return true; }
  // The system's device behind a target; a simulated one names only its disc file.
  virtual KernelDevice KernelDeviceOf(BYTE target, BYTE lun) const { return {{}, DevicePath(target, lun), {}}; }
  virtual ExecOutcome Execute(BYTE target, BYTE lun, Direction dir, const BYTE* cdb, int cdbLength, BYTE* data,
                              DWORD length, DWORD timeoutMs) = 0;
};

// A drive node the user may not open: its path, the open's errno and, when access was refused and the
// node's group may read it, that group (the one to join).
struct UnopenedDrive {
  std::string path;
  int error = 0;
  std::string group;
};

// The buses the manager serves, real adapters first, then the simulated bus. Found on first use.
std::vector<std::shared_ptr<ScsiBus>> Buses();  // a copy: a drive that opens late is added meanwhile
// Replaces the buses (tests, or a fresh scan) and the drive nodes that could not be opened; an empty list
// means "no manager".
void SetBuses(std::vector<std::shared_ptr<ScsiBus>> buses, std::vector<UnopenedDrive> unopened = {});
// Scans again: SG_IO adapters and the simulated recorders of TESSARO_SIMULATED_RECORDER.
void RescanBuses();
// Drops the buses (the program's run ended): the next use scans again.
void ForgetBuses();
// The reason and group of a node that could not be opened.
UnopenedDrive DescribeUnopenedDrive(const std::string& path, int error);
// What the last scan could not use (simulated disc files that are missing or damaged), once.
std::vector<std::string> TakeBusWarnings();
// The drive nodes the scans could not open, once.
std::vector<UnopenedDrive> TakeUnopenedDrives();
// The drive nodes the last scan could not open (none after SetBuses), for the windows that list recorders.
std::vector<UnopenedDrive> UnopenedDrives();
// The device node or disc file of an adapter's target, empty when there is none.
std::string DevicePathOf(BYTE adapter, BYTE target, BYTE lun);
// The kernel device of an adapter's target (empty when there is no such target).
KernelDevice KernelDeviceAt(BYTE adapter, BYTE target, BYTE lun);
// False when the adapter's target may only be read (its node cannot be opened for writing).
bool WriteAccessOf(BYTE adapter, BYTE target, BYTE lun);
// The manager's name for the diagnostic report.
std::string ManagerName();

// SG_IO result fields turned into ASPI terms: SAM status, host and driver status, the sense data as
// the kernel wrote it (fixed or descriptor format) and the residue.
ExecOutcome MapSgioResult(BYTE status, WORD hostStatus, WORD driverStatus, const BYTE* sense, int senseLength,
                          int residual);

// The drive nodes a scan opens: /dev/sr0 to /dev/sr31. With TESSARO_NO_REAL_DRIVES=1 (every test runs so)
// none of them: only the node a preloaded simulated drive presents (SIMDRIVE_DEV, else /dev/sr9, when
// SIMDRIVE_DISC is set).
std::vector<std::string> DriveNodesToScan();
// Gets a drive whose node opened after its scan went on, as a bus of its own (on the opening's thread).
using LateDriveHandler = std::function<void(std::shared_ptr<ScsiBus>)>;
// Linux SG_IO adapters: every node of DriveNodesToScan that answers, grouped by SCSI host; the nodes that
// could not be opened are added to unopened. The nodes are opened at once, each on a thread of its own, and
// the scan waits up to wait for them: a node slower than that delays only itself and goes to late.
std::vector<std::shared_ptr<ScsiBus>> ScanSgioBuses(std::vector<UnopenedDrive>* unopened = nullptr,
                                                    LateDriveHandler late = {},
                                                    std::chrono::milliseconds wait = std::chrono::milliseconds(2000));
// The simulated bus of the recorders named in TESSARO_SIMULATED_RECORDER (null when none); a named
// file that does not exist is created as a blank CD-R. Problems are added to warnings. With a pace the
// recorders take a drive's time (SimRecorder::SetPace: writes at the set speed through their buffer,
// blanking, closing and formatting as long as on a drive, times multiplied by pace; the program's
// recorders); with 0 everything is taken at once.
// nextDiscs names where their next discs come from when a tray closes after an eject
// (SimRecorder::SetNextDiscs).
// faults are injected into every recorder as it is made (the text of simrec::ParseFaults; a malformed text
// is a warning). answerDelay: every command waits so long before the recorder looks at it, as on a drive
// slow to answer (SimRecorder::SetAnswerDelay).
std::shared_ptr<ScsiBus> MakeSimulatedBus(const std::string& discList, std::vector<std::string>* warnings,
                                          double pace = 0, const std::string& nextDiscs = {},
                                          const std::string& faults = {},
                                          std::chrono::milliseconds answerDelay = std::chrono::milliseconds(0));
// The pace of the program's simulated recorders: TESSARO_SIMULATED_PACE, a time factor (1 when unset
// or not a number of 0 or more; 0 takes everything at once).
double SimulatedPace();
// How long the program's simulated recorders take to answer each command: TESSARO_SIMULATED_ANSWER_DELAY,
// in seconds (0 when unset or not a number from 0 to 600).
std::chrono::milliseconds SimulatedAnswerDelay();
// The faults the program's simulated recorders are made with: SIMDRIVE_FAULTS, as for the preload library
// (empty when unset).
std::string SimulatedFaults();
// Where the program's simulated recorders take their next discs: TESSARO_SIMULATED_NEXT_DISCS, a folder of
// disc files or a template disc file (empty when unset).
std::string SimulatedNextDiscs();
// A simulated bus of recorders the caller keeps (to change discs or inject faults), targets in order.
std::shared_ptr<ScsiBus> MakeSimulatedBus(std::vector<std::shared_ptr<simrec::SimRecorder>> recorders);

// The simulated CD-ROM emulator (SimEmulator.cpp): a bus of one CD-ROM drive that takes the emulator's
// mount command and serves the mounted flat image (operation 2) or disc image file (operation 3);
// TESSARO_SIMULATED_EMULATOR=1 adds it to a scan.
std::shared_ptr<ScsiBus> MakeSimulatedEmulatorBus();

// A disc the simulated emulator presents: its tracks and the 2048-byte blocks of its data tracks.
struct EmulatorTrack {
  BYTE number = 1;
  BYTE session = 1;
  BYTE control = 0x04;  // 0x04: data
  DWORD start = 0;      // first block
};
class EmulatorDisc {
 public:
  virtual ~EmulatorDisc() = default;
  virtual const std::vector<EmulatorTrack>& Tracks() const = 0;  // in disc order, at least one
  virtual DWORD LeadOut() const = 0;                              // first block after the last track
  // count blocks from first, all of one data track; false when they are not.
  virtual bool Read(DWORD first, DWORD count, BYTE* out) = 0;
};
// Opens a disc image file for operation 3 (null: not an image it can present). The program's recording
// module installs the reader of its disc image files; without one operation 3 is refused.
using EmulatorDiscOpener = std::function<std::unique_ptr<EmulatorDisc>(const std::string& path)>;
void SetEmulatorDiscOpener(EmulatorDiscOpener opener);

// Media that came or went in drives whose discs the system's mount table never shows (the emulator's
// mounts and ejects): a count that the program's device-change watch compares.
unsigned MediumChanges();
void NoteMediumChange();

}  // namespace aspi
