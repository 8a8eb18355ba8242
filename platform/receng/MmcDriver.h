// The engine's one path to a recorder: MMC commands through the SCSI layer, the same for real drives
// (SG_IO) and simulated recorders.
#pragma once

#include <initializer_list>

#include "receng.h"

namespace receng {

enum class Dir { kNone, kIn, kOut };

// Time-out of commands that may run for minutes (blanking, closing, finalizing).
inline constexpr DWORD kLongTimeoutMs = 30 * 60 * 1000;
// How long a command answered "long write in progress" or "operation in progress" is sent again.
inline constexpr DWORD kLongOperationWaitMs = 3 * 60 * 1000;

class MmcDriver {
 public:
  explicit MmcDriver(const _q9recengdevice& device) : host_(device.host), target_(device.target), lun_(device.lun) {}
  // Runs one command; 0 on success, else the status word: 0x7Kxxaaqq for a check condition (sense key K,
  // packed address xx, ASC aa, ASCQ qq), 0x0A05… time-out, 0x0A06ss.. ASPI status, 0x0A07hh.. host
  // status. Sent through the SCSI layer (its history, error log and busy resends); a unit attention is
  // answered once by sending the command again, and a drive that is not ready while it writes out its
  // buffer, closes a track or becomes ready gets the command again after a growing pause, within
  // kLongOperationWaitMs (TEST UNIT READY excepted: it reports the state as it is).
  DWORD Run(std::initializer_list<BYTE> cdb, Dir dir = Dir::kNone, BYTE* data = nullptr, DWORD length = 0,
            DWORD timeoutMs = 0) const;

  // The block the last failed command names in its sense data (the information field), or -1 when its
  // sense names none.
  LONG FailedBlock() const { return failedBlock_; }

  // The current MMC profile (GET CONFIGURATION), 0 when none or on failure.
  WORD CurrentProfile() const;

 private:
  BYTE host_, target_, lun_;
  mutable LONG failedBlock_ = -1;
};

// Sense key of a status word, or -1 when it is no check condition.
inline int SenseKey(DWORD status) { return (status >> 28) == 7 ? int(status >> 24 & 0x0F) : -1; }
inline int AscAscq(DWORD status) { return int(status & 0xFFFF); }

}  // namespace receng
