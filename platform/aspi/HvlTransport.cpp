// The HVL transport: opening, synchronous sending, the request history, the failure evaluation with
// its error log, closing and INQUIRY.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <string>
#include <thread>

#include "HvlState.h"
#include "LogText.h"
#include "ScsiBus.h"
#include "registry.h"

namespace aspi {

HvlState& Hvl() {
  static HvlState* state = new HvlState;  // never destroyed: the opening's worker may run at the end
  return *state;
}

std::mutex& TargetLock(BYTE adapter, BYTE target, BYTE lun) {
  HvlState& s = Hvl();
  std::lock_guard<std::mutex> lock(s.targetLocksMutex);
  std::unique_ptr<std::mutex>& entry = s.targetLocks[DWORD(adapter) << 16 | DWORD(target) << 8 | lun];
  if (!entry) entry = std::make_unique<std::mutex>();
  return *entry;
}

namespace {

const char kSettingsKey[] = "SOFTWARE\\Molvantix\\HVL\\Settings";
std::string& AspiName() {
  static std::string* name = new std::string;  // never destroyed, as the state
  return *name;
}

bool ReadDword(const char* name, DWORD& out) {
  registry::Value value;
  if (!registry::ReadValue(HKEY_LOCAL_MACHINE, kSettingsKey, name, value) || value.data.size() < 4) return false;
  out = value.data[0] | DWORD(value.data[1]) << 8 | DWORD(value.data[2]) << 16 | DWORD(value.data[3]) << 24;
  return true;
}

void OpenLogAndHistory() {
  HvlState& s = Hvl();
  if (!registry::KeyExists(HKEY_LOCAL_MACHINE, kSettingsKey)) return;
  registry::Value path;
  if (!s.log && registry::ReadValue(HKEY_LOCAL_MACHINE, kSettingsKey, "ErrorLog", path) && !path.data.empty()) {
    std::string file(path.data.begin(), path.data.end());
    file.resize(strnlen(file.c_str(), std::min<size_t>(file.size(), 512)));
    if (!file.empty() && (s.log = std::fopen(file.c_str(), "ab"))) LogLine("\r\nNew HVL Session created\r\n");
  }
  std::lock_guard<std::mutex> lock(s.historyMutex);
  if (!s.history.empty()) return;
  DWORD entries = 0, dataLen = 0;
  ReadDword("History", entries);
  ReadDword("HistoryDataLen", dataLen);
  if (entries > 4096 || dataLen > 65536) return;  // beyond any sensible diagnostic setting
  s.history.resize(entries);
  for (HistoryEntry& e : s.history) {
    std::memset(&e.srb, 0, sizeof e.srb);
    e.data.assign(dataLen, 0);
    e.dataCopied = 0;
  }
  s.historyDataLen = dataLen;
  s.newest = -1;
  s.filled = 0;
}

}  // namespace

void LogLine(const char* format, ...) {
  FILE* log = Hvl().log;
  if (!log) return;
  char line[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  AppendLogText(log, "%s", line);
}

DWORD EffectiveTimeout(DWORD timeout) { return timeout < 10000 ? 600000 : timeout; }

void FreeAdapters(HOST_ADAPTER*& head) {
  while (head) {
    HOST_ADAPTER* next = head->next;
    delete head;
    head = next;
  }
}

HOST_ADAPTER* InquireAdapters(int count, DWORD flags) {
  HOST_ADAPTER* list = nullptr;
  HOST_ADAPTER** link = &list;
  for (int number = 0; number < count; ++number) {
    SRB_HAInquiry inquiry{};
    inquiry.SRB_Cmd = SC_HA_INQUIRY;
    inquiry.SRB_HaId = BYTE(number);
    std::strncpy(inquiry.HA_Identifier, "-unknown-", sizeof inquiry.HA_Identifier);
    if (SendASPI32Command(&inquiry) != SS_COMP) continue;
    auto* adapter = new HOST_ADAPTER{};
    adapter->number = BYTE(number);
    adapter->scsiId = inquiry.HA_SCSI_ID;
    adapter->flags = flags;
    std::memcpy(adapter->identifier, inquiry.HA_Identifier, 16);
    std::memcpy(adapter->managerId, inquiry.HA_ManagerId, 16);
    *link = adapter;
    link = &adapter->next;
  }
  return list;
}

DWORD SendAndWait(SCSI_REQUEST* request, SRB_ExecSCSICmd& srb, AspiEvent& event, bool history) {
  event.Reset();
  const DWORD answer = SendASPI32Command(&srb);
  if (history) RecordHistory(srb);
  if (answer != SS_PENDING && answer != SS_COMP && answer != SS_ERR) return 0x0A060003 | DWORD(srb.SRB_Status) << 8;
  // A command the manager already finished is not waited for.
  const bool done = answer != SS_PENDING || event.Wait(EffectiveTimeout(request->timeout));
  if (!done || srb.SRB_Status == SS_PENDING) {
    SRB_Abort abort{};
    abort.SRB_Cmd = SC_ABORT_SRB;
    abort.SRB_HaId = srb.SRB_HaId;
    abort.SRB_ToAbort = &srb;
    SendASPI32Command(&abort);
    return 0x0A050000;
  }
  if (srb.SRB_Status == SS_COMP) return 0;
  if (srb.SRB_Status == SS_ERR) return HvlDumpSrbHistory(&srb, request);
  return 0x0A060004 | DWORD(srb.SRB_Status) << 8;
}

void BuildInquiryRequest(SCSI_REQUEST& request, BYTE hostAdapter, BYTE target, BYTE lun, BYTE* buffer, DWORD length,
                         BYTE* sense, WORD senseLength) {
  request.hostAdapter = hostAdapter;
  request.target = target;
  request.lun = lun;
  request.cdbLength = 6;
  request.direction = SCSI_DIR_IN;
  request.senseLength = senseLength;
  request.sense = sense;
  request.data = buffer;
  request.dataLength = WORD(length);
  request.cdb[0] = 0x12;
  request.cdb[1] = BYTE((lun & 7) << 5);
  request.cdb[4] = 44;
}

void BuildExecSrb(const SCSI_REQUEST* request, AspiEvent* event, SRB_ExecSCSICmd& srb) {
  std::memset(&srb, 0, sizeof srb);
  srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
  srb.SRB_HaId = request->hostAdapter;
  srb.SRB_Target = request->target;
  srb.SRB_Lun = request->lun;
  srb.SRB_BufLen = request->dataLength;
  srb.SRB_BufPointer = static_cast<BYTE*>(request->data);
  srb.SRB_SenseLen = 14;
  srb.SRB_CDBLen = request->cdbLength;
  srb.SRB_Flags = BYTE((request->direction == SCSI_DIR_IN ? SRB_DIR_IN : request->direction == SCSI_DIR_OUT ? SRB_DIR_OUT : 0) |
                       SRB_EVENT_NOTIFY);
  srb.SRB_PostProc = event;
  const DWORD timeout = EffectiveTimeout(request->timeout);
  for (int i = 0; i < 4; ++i) srb.SRB_Rsvd3[i] = BYTE(timeout >> (8 * i));
  std::memcpy(srb.CDBByte, request->cdb, std::min<size_t>(request->cdbLength, 16));
}

void RecordHistory(const SRB_ExecSCSICmd& srb) {
  HvlState& s = Hvl();
  std::lock_guard<std::mutex> lock(s.historyMutex);
  if (s.history.empty()) return;
  s.newest = (s.newest + 1) % int(s.history.size());
  if (s.filled < int(s.history.size())) ++s.filled;
  HistoryEntry& e = s.history[size_t(s.newest)];
  e.srb = srb;
  e.dataCopied = 0;
  if ((srb.SRB_Flags & SRB_DIR_OUT) && !e.data.empty() && srb.SRB_BufPointer) {
    e.dataCopied = std::min<DWORD>(s.historyDataLen, srb.SRB_BufLen);
    std::memcpy(e.data.data(), srb.SRB_BufPointer, e.dataCopied);
  }
}

DWORD SendCommandOwnEvent(SCSI_REQUEST* request) {
  if (!request) return 0x0A010000;
  if (GetASPI32SupportInfo() == 0xE300) return request->result = 0x0A010000;
  AspiEvent event;
  for (int busyResends = 0;; ++busyResends) {
    SRB_ExecSCSICmd srb;
    BuildExecSrb(request, &event, srb);
    request->result = SendAndWait(request, srb, event, true);
    if (request->result != 0x0A080800 || busyResends >= kMaxBusyResends) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5 + 5 * busyResends, 100)));
  }
  return request->result;
}

}  // namespace aspi

HOST_ADAPTER* HvlAdapters() {
  aspi::AwaitOpening();
  return aspi::Hvl().adapters;
}

using namespace aspi;

extern "C" DWORD LoadAspi() {
  DWORD info = GetASPI32SupportInfo();
  if (info != 0xE300) AspiName() = ManagerName();
  return info;
}

extern "C" const char* GetAspiDllName() { return AspiName().c_str(); }

extern "C" DWORD HvlOpenSession(HOST_ADAPTER** head) {
  HvlState& s = Hvl();
  OpenLogAndHistory();
  FreeAdapters(s.adapters);
  if (head) *head = nullptr;
  DWORD info = LoadAspi();
  const int count = int(info & 0xFF);
  if (count == 0 || ((info >> 8) & 0xFF) != SS_COMP) return 0x0A010000;
  s.adapters = InquireAdapters(count, 3);
  if (head) *head = s.adapters;
  StartRing();
  s.open = true;
  return 0;
}

extern "C" DWORD HvlSendCommand(DWORD context1, DWORD context2, SCSI_REQUEST* request) {
  if (!request) return 0x0A010000;
  if (request->flags & SCSI_FLAG_QUEUED) return HvlQueueCommand(context1, context2, request);
  AwaitOpening();
  HvlState& s = Hvl();
  if (!s.open || GetASPI32SupportInfo() == 0xE300) return request->result = 0x0A010000;
  // Commands for one drive stay in order; another drive's commands go on meanwhile.
  std::lock_guard<std::mutex> serial(TargetLock(request->hostAdapter, request->target, request->lun));
  AspiEvent event;
  if (request->cdb[0] == 0x00) ResetRing();
  const int attempts = (request->flags & (SCSI_FLAG_RETRY | SCSI_FLAG_RETRY_PAUSE)) ? 5 : 1;
  int busyResends = 0;
  for (int attempt = 0; attempt < attempts;) {
    if (attempt > 0 && (request->flags & SCSI_FLAG_RETRY_PAUSE)) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    SRB_ExecSCSICmd srb;
    BuildExecSrb(request, &event, srb);
    const DWORD result = SendAndWait(request, srb, event, true);
    request->result = result;
    if (result == 0x0A080800 && busyResends < kMaxBusyResends) {
      ++busyResends;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (result == 0) break;
    ++attempt;
  }
  return request->result;
}

extern "C" DWORD HvlDumpSrbHistory(SRB_ExecSCSICmd* srb, SCSI_REQUEST* request) {
  HvlState& s = Hvl();
  if (s.log) {
    std::lock_guard<std::mutex> lock(s.historyMutex);
    if (s.filled > 0) {
      LogLine("\r\n==========Start SRB History============\r\n");
      int index = s.newest;
      for (int n = 0; n < s.filled; ++n) {
        const HistoryEntry& e = s.history[size_t(index)];
        LogLine("\r\nSRB History %d\r\n", n);
        LogLine("SRB_Cmd        =%d\r\n", e.srb.SRB_Cmd);
        LogLine("SRB_HaId       =%d\r\n", e.srb.SRB_HaId);
        LogLine("SRB_Flags      =%X\r\n", e.srb.SRB_Flags);
        LogLine("SRB_Target     =%d\r\n", e.srb.SRB_Target);
        LogLine("SRB_Lun        =%d\r\n", e.srb.SRB_Lun);
        LogLine("SRB_BufLen     =%d\r\n", int(e.srb.SRB_BufLen));
        LogLine("SRB_BufPointer =%p\r\n", static_cast<void*>(e.srb.SRB_BufPointer));
        LogLine("CDB: ");
        for (int i = 0; i < e.srb.SRB_CDBLen && i < 16; ++i) LogLine("%.2X ", e.srb.CDBByte[i]);
        LogLine("\r\n");
        if ((e.srb.SRB_Flags & SRB_DIR_OUT) && e.dataCopied) {
          LogLine("DataOut (first %d bytes)\r\n", int(s.historyDataLen));
          for (DWORD i = 0; i < e.dataCopied; ++i) {
            LogLine("%.2X ", e.data[i]);
            if ((i + 1) % 16 == 0) LogLine("\r\n");
          }
          LogLine("\r\n");
        }
        index = (index - 1 + int(s.history.size())) % int(s.history.size());
      }
      LogLine("\r\n==========End SRB History============\r\n");
      s.newest = -1;
      s.filled = 0;
    }
    if (srb->CDBByte[0] != 0x00 && srb->CDBByte[0] != 0x01) {
      LogLine("\r\nError in SRB\r\n");
      LogLine("SRB_Cmd        =%d\r\n", srb->SRB_Cmd);
      LogLine("SRB_Status     =%X\r\n", srb->SRB_Status);
      LogLine("SRB_HaId       =%d\r\n", srb->SRB_HaId);
      LogLine("SRB_Flags      =%X\r\n", srb->SRB_Flags);
      LogLine("SRB_Target     =%d\r\n", srb->SRB_Target);
      LogLine("SRB_Lun        =%d\r\n", srb->SRB_Lun);
      LogLine("SRB_BufLen     =%d\r\n", int(srb->SRB_BufLen));
      LogLine("SRB_BufPointer =%p\r\n", static_cast<void*>(srb->SRB_BufPointer));
      LogLine("SRB_SenseLen   =%d\r\n", srb->SRB_SenseLen);
      LogLine("SRB_CDBLen     =%d\r\n", srb->SRB_CDBLen);
      LogLine("SRB_HaStat     =%X\r\n", srb->SRB_HaStat);
      LogLine("SRB_TargStat   =%X\r\n", srb->SRB_TargStat);
      LogLine("SRB_PostProc   =%d\r\n", int(reinterpret_cast<uintptr_t>(srb->SRB_PostProc) & 0x7FFFFFFF));
      LogLine("CDB: ");
      for (int i = 0; i < srb->SRB_CDBLen && i < 16; ++i) LogLine("%.2X ", srb->CDBByte[i]);
      LogLine("\r\nSenseArea: ");
      for (int i = 0; i < srb->SRB_SenseLen && i < 16; ++i) LogLine("%.2X ", srb->SenseArea[i]);
      LogLine("\r\n");
    }
  }
  if (srb->SRB_Hdr_Rsvd) return 0x0A090000 | (srb->SRB_Hdr_Rsvd & 0xFF) << 8;
  if (srb->SRB_HaStat != HASTAT_OK && srb->SRB_HaStat != HASTAT_DO_DU) return 0x0A070000 | DWORD(srb->SRB_HaStat) << 8;
  if (srb->SRB_TargStat != 0x00 && srb->SRB_TargStat != 0x02) return 0x0A080000 | DWORD(srb->SRB_TargStat) << 8;
  if (request->sense) std::memcpy(request->sense, srb->SenseArea, std::min<size_t>(request->senseLength, 14));
  return 0x70000000 | DWORD(srb->SenseArea[2] & 0x0F) << 24 | DWORD(request->hostAdapter & 0x03) << 22 |
         DWORD(request->target & 0x07) << 19 | DWORD(request->lun & 0x07) << 16 | DWORD(srb->SenseArea[12]) << 8 |
         srb->SenseArea[13];
}

extern "C" DWORD HvlCloseSession() {
  HvlState& s = Hvl();
  StopRing();
  s.open = false;
  if (s.log) {
    LogLine("\r\nHVL Session closed\r\n\r\n");
    std::fclose(s.log);
    s.log = nullptr;
  }
  FreeAdapters(s.adapters);
  std::lock_guard<std::mutex> lock(s.historyMutex);
  s.history.clear();
  s.newest = -1;
  s.filled = 0;
  return 0;
}

extern "C" DWORD HvlInquiry(DWORD context1, DWORD context2, BYTE hostAdapter, BYTE target, BYTE lun, BYTE* buffer,
                            DWORD length) {
  BYTE sense[64];
  SCSI_REQUEST request{};
  BuildInquiryRequest(request, hostAdapter, target, lun, buffer, length, sense, sizeof sense);
  return HvlSendCommand(context1, context2, &request);
}
