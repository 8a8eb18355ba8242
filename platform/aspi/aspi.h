// SCSI pass-through: an ASPI-shaped manager over our backends (Linux SG_IO for real drives, the
// simulated bus for simulated recorders), and the program's two transports on top of it: the HVL
// transport with its history, error log and queued ring, and the plain transport.
//
// Result codes: 0 success; 0x0Akkssnn transport, ASPI, host adapter and target status (HvlErrorText);
// 0x0A09ee00 the system refused to pass the command on with errno ee (its texts are the engine's);
// 0x7Kxxaaqq a check condition with sense key K, the packed address xx (adapter 2 bits, target 3, LUN 3),
// ASC aa and ASCQ qq. A result below 0x02000000 counts as success.
#pragma once

#include <functional>
#include <string>

#include "scsireq.h"

extern "C" {

// ---- The ASPI manager ----
enum : BYTE { SC_HA_INQUIRY = 0x00, SC_EXEC_SCSI_CMD = 0x02, SC_ABORT_SRB = 0x03 };
enum : BYTE {
  SS_PENDING = 0x00, SS_COMP = 0x01, SS_ABORTED = 0x02, SS_ABORT_FAIL = 0x03, SS_ERR = 0x04,
  SS_INVALID_CMD = 0x80, SS_INVALID_HA = 0x81, SS_NO_DEVICE = 0x82, SS_INVALID_SRB = 0xE0,
  SS_FAILED_INIT = 0xE4, SS_ASPI_IS_BUSY = 0xE5, SS_BUFFER_TO_BIG = 0xE6, SS_NO_ADAPTERS = 0xE8
};
enum : BYTE { SRB_DIR_IN = 0x08, SRB_DIR_OUT = 0x10, SRB_EVENT_NOTIFY = 0x40 };
enum : BYTE { HASTAT_OK = 0x00, HASTAT_SEL_TO = 0x11, HASTAT_DO_DU = 0x12 };

struct SRB_HAInquiry {
  BYTE SRB_Cmd;
  BYTE SRB_Status;
  BYTE SRB_HaId;
  BYTE SRB_Flags;
  DWORD SRB_Hdr_Rsvd;
  BYTE HA_Count;
  BYTE HA_SCSI_ID;
  char HA_ManagerId[16];
  char HA_Identifier[16];
  BYTE HA_Unique[16];
  WORD HA_Rsvd1;
};

struct SRB_ExecSCSICmd {
  BYTE SRB_Cmd;
  BYTE SRB_Status;
  BYTE SRB_HaId;
  BYTE SRB_Flags;
  DWORD SRB_Hdr_Rsvd;  // our manager: the errno of a pass-through the system refused (0: none)
  BYTE SRB_Target;
  BYTE SRB_Lun;
  WORD SRB_Rsvd1;
  DWORD SRB_BufLen;
  BYTE* SRB_BufPointer;
  BYTE SRB_SenseLen;
  BYTE SRB_CDBLen;
  BYTE SRB_HaStat;
  BYTE SRB_TargStat;
  void* SRB_PostProc;  // an AspiEvent the manager sets when the command completes
  void* SRB_Rsvd2;
  BYTE SRB_Rsvd3[16];  // bytes 0-3: the time-out in milliseconds (little-endian), for our manager
  BYTE CDBByte[16];
  BYTE SenseArea[16];
};

struct SRB_Abort {
  BYTE SRB_Cmd;
  BYTE SRB_Status;
  BYTE SRB_HaId;
  BYTE SRB_Flags;
  DWORD SRB_Hdr_Rsvd;
  void* SRB_ToAbort;
};

// Low byte: host adapters; second byte: status (SS_COMP), or 0xE300 when there is no manager.
DWORD GetASPI32SupportInfo();
// SS_COMP or SS_ERR when the command ran (the event in SRB_PostProc is set), SS_PENDING when it never
// completed (its event then reports the time-out), else the refusal status.
DWORD SendASPI32Command(void* srb);

// ---- Host adapters of the transports ----
struct HOST_ADAPTER {
  HOST_ADAPTER* next;
  BYTE number;
  BYTE scsiId;
  DWORD flags;  // 3 HVL transport, 0 plain transport
  char identifier[128];
  char managerId[128];
};

// ---- HVL transport ----
DWORD LoadAspi();
const char* GetAspiDllName();
DWORD HvlOpenSession(HOST_ADAPTER** head);
DWORD HvlSendCommand(DWORD context1, DWORD context2, SCSI_REQUEST* request);
DWORD HvlQueueCommand(DWORD context1, DWORD context2, SCSI_REQUEST* request);
DWORD HvlDumpSrbHistory(SRB_ExecSCSICmd* srb, SCSI_REQUEST* request);
DWORD HvlCloseSession();
// 0 and the text for a 0x0A code; 0x04000000 and the buffer untouched for any other. The buffer must
// hold kHvlErrorTextMax characters.
DWORD HvlErrorText(DWORD context, DWORD code, char* buffer);
DWORD HvlInquiry(DWORD context1, DWORD context2, BYTE hostAdapter, BYTE target, BYTE lun, BYTE* buffer, DWORD length);

// ---- Plain transport ----
DWORD AspiLoadLibrary();
DWORD AspiOpen(HOST_ADAPTER** head);
DWORD AspiSendCommand(DWORD context1, DWORD context2, SCSI_REQUEST* request);
DWORD AspiClose();
DWORD AspiInquiry(DWORD context1, DWORD context2, BYTE hostAdapter, BYTE target, BYTE lun, BYTE* buffer, DWORD length);

}  // extern "C"

inline constexpr size_t kHvlErrorTextMax = 128;
inline constexpr DWORD kScsiSuccessLimit = 0x02000000;
inline bool ScsiResultOk(DWORD code) { return code < kScsiSuccessLimit; }
// A result the caller takes as success: below the limit, or a recovered condition (0x76xxxxxx).
inline bool ResultAcceptable(DWORD code) { return ScsiResultOk(code) || (code >> 24) == 0x76; }

namespace aspi {
// One synchronous command on a completion event of its own, so any thread may send while another waits:
// recorded in the HVL history, a failure evaluated (and logged) as HvlDumpSrbHistory does, and a busy
// target sent the command again after a short, growing pause, a bounded number of times. Works whether
// or not the HVL session is open.
DWORD SendCommandOwnEvent(SCSI_REQUEST* request);
}  // namespace aspi

// The adapter lists the transports opened (null when none).
HOST_ADAPTER* HvlAdapters();
HOST_ADAPTER* PlainAdapters();

// Transport start-up and exit. OpenScsiTransports answers true with the warning detail (the error text of
// the HVL failure, possibly empty) when the user is to be warned: the HVL transport failed twice or listed
// no adapter although the manager has some.
bool OpenScsiTransports(std::string* warningDetail);
// The same on a worker (aspi/OpeningAside.h): returns at once; whatever needs the buses waits for its end.
void BeginOpenScsiTransports();
// Whether the opening begun aside asked for the warning (then with its detail); true once.
bool TakeScsiOpenWarning(std::string* detail);
// Closes both transports, then runs then. An opening still under way is not waited for: its worker closes
// them (and runs then) once it ended.
void CloseScsiTransports(std::function<void()> then = {});
