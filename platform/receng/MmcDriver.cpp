#include "MmcDriver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "aspi.h"

namespace receng {

namespace {

// NOT READY while the drive works through its buffer, closes a track or session or is still becoming
// ready with a disc just put in: the command was not taken and is to be sent again once the drive is ready.
bool LongOperationInProgress(DWORD status) {
  return SenseKey(status) == 0x02 &&
         (AscAscq(status) == 0x0407 || AscAscq(status) == 0x0408 || AscAscq(status) == 0x0401);
}

}  // namespace

DWORD MmcDriver::Run(std::initializer_list<BYTE> cdb, Dir dir, BYTE* data, DWORD length, DWORD timeoutMs) const {
  BYTE sense[14] = {};
  SCSI_REQUEST request{};
  request.hostAdapter = host_;
  request.target = target_;
  request.lun = lun_;
  request.direction = dir == Dir::kIn ? SCSI_DIR_IN : dir == Dir::kOut ? SCSI_DIR_OUT : 0;
  request.data = data;
  request.dataLength = length;
  request.cdbLength = BYTE(std::min<size_t>(cdb.size(), kMaxCdbLength));
  request.sense = sense;
  request.senseLength = sizeof sense;
  request.timeout = timeoutMs;
  std::memcpy(request.cdb, cdb.begin(), request.cdbLength);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongOperationWaitMs);
  bool unitAttentionAnswered = false;
  int pauseMs = 10;
  for (;;) {
    std::memset(sense, 0, sizeof sense);
    const DWORD status = aspi::SendCommandOwnEvent(&request);
    const bool informationValid = (sense[0] & 0x80) && (sense[0] & 0x7E) == 0x70;
    failedBlock_ = status != 0 && informationValid ? LONG(DWORD(sense[3]) << 24 | DWORD(sense[4]) << 16 |
                                                          DWORD(sense[5]) << 8 | sense[6])
                                                   : -1;
    if (SenseKey(status) == 0x06 && !unitAttentionAnswered) {
      unitAttentionAnswered = true;
      continue;
    }
    // TEST UNIT READY asks for the state as it is: it is answered, not waited out.
    if (!LongOperationInProgress(status) || request.cdb[0] == 0x00 || std::chrono::steady_clock::now() >= deadline)
      return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    pauseMs = std::min(pauseMs * 2, 200);
  }
}

WORD MmcDriver::CurrentProfile() const {
  BYTE config[8] = {};
  if (Run({0x46, 0x01, 0, 0, 0, 0, 0, 0, sizeof config, 0}, Dir::kIn, config, sizeof config) != 0) return 0;
  return WORD(config[6] << 8 | config[7]);
}

}  // namespace receng
