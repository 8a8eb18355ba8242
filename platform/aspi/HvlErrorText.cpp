// Texts of the transport's own result codes (0x0Akkxxxx). These are the layer's diagnostic texts, shown
// as they stand in every language.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "aspi.h"

namespace {

struct Text {
  BYTE code;
  const char* text;
};

const Text kAspiStatus[] = {
    {0x00, "SCSI command pending."},      {0x01, "SCSI command completed."},
    {0x02, "SCSI command aborted"},       {0x03, "Abort failed"},
    {0x04, "SCSI command completed with errors"}, {0x80, "Invalid ASPI command."},
    {0x81, "Anvalid host adapter number."}, {0x82, "No device at this id."},
    {0xE0, "Invalid SRB."},               {0xE4, "Initialization failed."},
    {0xE5, "No resources available."},    {0xE6, "Invalid buffer size."},
};
const Text kHostStatus[] = {
    {0x09, "Time Out occured"},     {0x0B, "Command time out"},           {0x0D, "Message rejected"},
    {0x0E, "Bus reset detected"},   {0x0F, "Parity error"},               {0x10, "no sense information"},
    {0x11, "Selection time out occured"}, {0x13, "Unexpected Bus Free"}, {0x14, "Bus phase error"},
};
const Text kTargetStatus[] = {
    {0x00, "status good."},         {0x02, "check condition."},       {0x04, "condition met."},
    {0x08, "device is busy."},      {0x10, "intermediate condition."}, {0x14, "intermediate condition met."},
    {0x18, "reservation conflict."}, {0x22, "command terminated."},    {0x28, "queue full."},
};

// errno values of a pass-through the system refused (0x0A09ee00).
const Text kSystemRefusals[] = {
    {EPERM, "access to the drive refused"}, {EACCES, "access to the drive refused"},
    {ENOMEM, "not enough memory for the command"}, {ENODEV, "the drive is gone"}, {ENXIO, "the drive is gone"},
    {EINVAL, "the command was not accepted"},
};

template <size_t N>
const char* Find(const Text (&table)[N], BYTE code, const char* other) {
  for (const Text& t : table)
    if (t.code == code) return t.text;
  return other;
}

}  // namespace

extern "C" DWORD HvlErrorText(DWORD /*context*/, DWORD code, char* buffer) {
  if ((code >> 24) != 0x0A || !buffer) return 0x04000000;
  const BYTE kind = BYTE(code >> 16), inner = BYTE(code >> 8);
  const char* frame = nullptr;
  const char* text = nullptr;
  switch (kind) {
    case 0x06: frame = "ASPI reported an error: %s"; text = Find(kAspiStatus, inner, "Unknown ASPI error."); break;
    case 0x07: frame = "The Host adapter reported an error: %s"; text = Find(kHostStatus, inner, "Unknown host adapter error."); break;
    case 0x08: frame = "The device reported an error: %s"; text = Find(kTargetStatus, inner, "Unknown device error."); break;
    case 0x01: text = "No SCSI host adapter found."; break;
    case 0x02: text = "No more memory available. buy some SIMMs"; break;
    case 0x03: text = "Time out waiting for completion of write command."; break;
    case 0x04: text = "Time out waiting for ASPI manager."; break;
    case 0x05: text = "Time out waiting for completion of SCSI command."; break;
    case 0x09: {
      const BYTE error = inner;
      text = Find(kSystemRefusals, error, nullptr);
      if (text) snprintf(buffer, kHvlErrorTextMax, "The system refused to pass the command on: %s.", text);
      else snprintf(buffer, kHvlErrorTextMax, "The system refused to pass the command on: error %d.", int(error));
      return 0;
    }
    default: text = "unknown HVL low level error."; break;
  }
  if (frame) snprintf(buffer, kHvlErrorTextMax, frame, text);
  else snprintf(buffer, kHvlErrorTextMax, "%s", text);
  return 0;
}
