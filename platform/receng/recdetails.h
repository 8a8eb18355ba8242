// What the recorder information sheet shows beyond the capability words: the driver that serves the
// recorder, its serial number, audio reading, buffer, transfer rate and write speeds.
#pragma once

#include "receng.h"

struct Q9RE_RECORDER_DETAILS {
  DWORD size;                // sizeof
  char driverModule[64];     // file name of the driver module that serves the recorder
  char driverKind[32];       // "SG_IO" or "simulated"
  DWORD serial;              // the digits of the unit serial number, 0 when unknown
  WORD audioRead;            // non-zero: reads CD-DA
  DWORD bufferKb;
  DWORD transferRateKb;      // the fastest read rate, KB/s
  DWORD speedMask;           // write speeds, bit i = speed factor i of the speed table
};

extern "C" {
// 0 and the record for a listed recorder; RE_NO_RECORDER for an unknown id.
DWORD Q9RE_GetRecorderDetails(DWORD id, Q9RE_RECORDER_DETAILS* out);
}
