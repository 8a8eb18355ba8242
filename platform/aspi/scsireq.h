// One SCSI command as callers describe it; built on the caller's stack with InitScsiRequest, then
// completed with what that routine does not set. Result codes have the form 0x0Akkssnn.
#pragma once

#include "wintypes.h"

enum : BYTE { SCSI_DIR_IN = 1, SCSI_DIR_OUT = 2 };
enum : DWORD { SCSI_FLAG_QUEUED = 0x01, SCSI_FLAG_RETRY = 0x04, SCSI_FLAG_RETRY_PAUSE = 0x08 };
inline constexpr int kMaxCdbLength = 16;

extern "C" {

struct SCSI_REQUEST {
  BYTE status;       // cleared by InitScsiRequest; not used by the transports
  BYTE hostAdapter;  // host adapter number
  BYTE target;       // SCSI target id
  BYTE lun;          // logical unit
  BYTE cdbLength;    // CDB bytes used, at most 16
  BYTE direction;    // SCSI_DIR_IN, SCSI_DIR_OUT, anything else: no data phase direction
  WORD senseLength;  // size of the caller's sense buffer
  DWORD result;      // result code, written by the transport
  DWORD flags;       // SCSI_FLAG_*
  const char* description;  // optional static description of the command; the transports do not read it
  void* data;
  DWORD dataLength;
  DWORD (*completion)(DWORD context1, DWORD context2);  // queued requests only
  DWORD reserved[2];
  BYTE* sense;    // receives up to 14 sense bytes
  DWORD timeout;  // milliseconds; below 10000 (0 included): the transport's default
  BYTE cdb[kMaxCdbLength];
};

}  // extern "C"
