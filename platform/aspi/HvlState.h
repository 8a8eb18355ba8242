// Module state shared by the HVL transport's files.
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AspiEvent.h"
#include "aspi.h"
#include "OpeningAside.h"

namespace aspi {

constexpr int kRingSlots = 140;
constexpr DWORD kMutexWaitMs = 30000;
constexpr int kMaxBusyResends = 100;    // immediate resends of a command to a busy target
constexpr int kMaxRoutineResends = 100; // resends a completion routine may ask for in a row

enum SlotState { kSlotFree = 2, kSlotQueued = 3, kSlotSubmitted = 4, kSlotFailed = 5 };

struct RingSlot {
  SRB_ExecSCSICmd srb;
  SCSI_REQUEST* request;
  DWORD context1;
  DWORD context2;
  int state;
  int resends;
};

struct HistoryEntry {
  SRB_ExecSCSICmd srb;
  std::vector<BYTE> data;
  DWORD dataCopied;
};

struct HvlState {
  FILE* log = nullptr;
  std::vector<HistoryEntry> history;
  DWORD historyDataLen = 0;
  int newest = -1;
  int filled = 0;
  std::mutex historyMutex;
  HOST_ADAPTER* adapters = nullptr;
  bool open = false;
  bool ringCreated = false;
  // Ring.
  RingSlot ring[kRingSlots];
  int head = 0, tail = 0, freeSlots = kRingSlots;
  std::atomic<int> pending{0};
  std::timed_mutex ringMutex;
  AspiEvent workerEvent;
  std::thread worker;
  // Synchronous sends: one command at a time per target (adapter, target, LUN), each on its own completion
  // event, so a drive slow to answer holds up only the commands meant for it.
  std::mutex targetLocksMutex;  // guards the table only, never held while a command runs
  std::map<DWORD, std::unique_ptr<std::mutex>> targetLocks;

  // A session never closed still has its worker ended at exit.
  ~HvlState() {
    if (!worker.joinable()) return;
    pending = -1;
    workerEvent.Set();
    worker.join();
    if (log) std::fclose(log);
  }
};

HvlState& Hvl();

// The lock that keeps the synchronous commands of one target (adapter, target, LUN) in order.
std::mutex& TargetLock(BYTE adapter, BYTE target, BYTE lun);

// The host adapter list of the manager's count adapters (those that answer an adapter inquiry), each with
// flags; FreeAdapters deletes a list and leaves its head null.
HOST_ADAPTER* InquireAdapters(int count, DWORD flags);
void FreeAdapters(HOST_ADAPTER*& head);
// Fills an execute-command block from a request; the time-out is handed to the manager too.
void BuildExecSrb(const SCSI_REQUEST* request, AspiEvent* event, SRB_ExecSCSICmd& srb);
DWORD EffectiveTimeout(DWORD timeout);
// A standard INQUIRY of 44 bytes into buffer; the sense buffer belongs to the caller.
void BuildInquiryRequest(SCSI_REQUEST& request, BYTE hostAdapter, BYTE target, BYTE lun, BYTE* buffer, DWORD length,
                         BYTE* sense, WORD senseLength);
// Sends a built block, waits for it (a command already finished is not waited for), aborts it on time-out
// and gives the request's result code. With history set, the submission is recorded in the history.
DWORD SendAndWait(SCSI_REQUEST* request, SRB_ExecSCSICmd& srb, AspiEvent& event, bool history);
// History record of one submission.
void RecordHistory(const SRB_ExecSCSICmd& srb);
// Appends formatted text to the error log (each line formatted into 2048 bytes).
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

void StartRing();
void StopRing();
// Re-initialises the ring (a synchronous TEST UNIT READY); waits until no slot is with the manager.
void ResetRing();

}  // namespace aspi
