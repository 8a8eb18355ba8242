// The HVL transport's queued way of sending: a ring of 140 requests that a worker thread feeds to the
// manager one after the other, with completion routines deciding whether to go on, resend or stop.
#include <chrono>
#include <cstring>
#include <thread>

#include "HvlState.h"

namespace aspi {

namespace {

constexpr DWORD kResend = 0x60000000;
constexpr DWORD kNotExecuted = 0x08000000;

bool LockRing(std::unique_lock<std::timed_mutex>& lock) {
  return lock.try_lock_for(std::chrono::milliseconds(kMutexWaitMs));
}

// Submits a slot's block; false when the manager refuses it (the slot is then failed).
bool Submit(RingSlot& slot) {
  slot.srb.SRB_HaStat = 0;
  slot.srb.SRB_TargStat = 0;
  slot.state = kSlotSubmitted;
  DWORD answer = SendASPI32Command(&slot.srb);
  RecordHistory(slot.srb);
  if (answer == SS_PENDING || answer == SS_COMP || answer == SS_ERR) return true;
  slot.state = kSlotFailed;
  return false;
}

// A request that is not executed: its routine hears of it once (a resend request is taken as a stop).
void Refuse(SCSI_REQUEST* request, DWORD context1, DWORD context2) {
  request->result = kNotExecuted;
  if (request->completion) request->completion(context1, context2);
}

void CompleteHead() {
  HvlState& s = Hvl();
  RingSlot& slot = s.ring[s.head];
  if (slot.state != kSlotSubmitted && slot.state != kSlotFailed) return;
  DWORD code;
  if (slot.state == kSlotFailed) code = 0x0A06000B | DWORD(slot.srb.SRB_Status) << 8;
  else if (slot.srb.SRB_Status == SS_PENDING) code = 0x0A050000;  // the command never completed
  else if (slot.srb.SRB_Status == SS_ERR) {
    code = HvlDumpSrbHistory(&slot.srb, slot.request);
    if (code == 0x0A080800) code = ++slot.resends <= kMaxBusyResends ? kResend : code;
  } else if (slot.srb.SRB_Status == SS_COMP) code = 0;
  else code = 0x0A060001 | DWORD(slot.srb.SRB_Status) << 8;
  if (code != kResend) {
    slot.request->result = code;
    code = slot.request->completion ? slot.request->completion(slot.context1, slot.context2) : code;
    if (code == kResend && ++slot.resends > kMaxRoutineResends) code = slot.request->result ? slot.request->result : kNotExecuted;
  }
  std::unique_lock<std::timed_mutex> lock(s.ringMutex, std::defer_lock);
  if (!LockRing(lock)) return;
  if (code == kResend) {
    slot.request->result = kResend;
    if (Submit(slot)) s.pending += 1;
    return;
  }
  ++s.freeSlots;
  if (code == 0) {
    slot.state = kSlotFree;
    s.head = (s.head + 1) % kRingSlots;
    RingSlot& next = s.ring[s.head];
    if (next.state == kSlotQueued) {
      next.resends = 0;
      Submit(next);  // a refusal leaves it failed; the worker hears of it through the event below
      if (next.state == kSlotFailed) s.workerEvent.Set();
    }
    return;
  }
  slot.state = kSlotFailed;
  for (int i = (s.head + 1) % kRingSlots; i != s.tail; i = (i + 1) % kRingSlots) {
    RingSlot& queued = s.ring[i];
    if (queued.state != kSlotQueued) continue;
    Refuse(queued.request, queued.context1, queued.context2);
    queued.state = kSlotFailed;
    ++s.freeSlots;
    if (s.pending > 0) s.pending -= 1;
  }
}

void Worker() {
  HvlState& s = Hvl();
  for (;;) {
    s.workerEvent.WaitForever();
    for (;;) {
      int pending = s.pending.load();
      if (pending == -1) return;
      if (pending == 0) break;
      // Only a head slot the manager is done with is handled.
      int state = s.ring[s.head].state;
      if (state != kSlotSubmitted && state != kSlotFailed) break;
      s.pending -= 1;
      CompleteHead();
    }
  }
}

}  // namespace

void StartRing() {
  HvlState& s = Hvl();
  if (s.ringCreated) return;
  for (RingSlot& slot : s.ring) {
    std::memset(&slot.srb, 0, sizeof slot.srb);
    slot.request = nullptr;
    slot.state = kSlotFree;
    slot.resends = 0;
  }
  s.head = s.tail = 0;
  s.freeSlots = kRingSlots;
  s.pending = 0;
  s.workerEvent.Reset();
  s.worker = std::thread(Worker);
  s.ringCreated = true;
}

void StopRing() {
  HvlState& s = Hvl();
  if (!s.ringCreated) return;
  s.pending = -1;
  s.workerEvent.Set();
  s.worker.join();
  s.ringCreated = false;
}

void ResetRing() {
  HvlState& s = Hvl();
  if (!s.ringCreated) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMutexWaitMs);
  for (;;) {
    std::unique_lock<std::timed_mutex> lock(s.ringMutex, std::defer_lock);
    if (!LockRing(lock)) return;
    bool busy = false;
    for (const RingSlot& slot : s.ring) busy = busy || slot.state == kSlotSubmitted;
    // A slot still with the manager keeps its block alive: wait for the worker to settle it.
    if (!busy || std::chrono::steady_clock::now() > deadline) {
      if (busy) return;
      for (RingSlot& slot : s.ring) slot.state = kSlotFree;
      s.head = s.tail = 0;
      s.freeSlots = kRingSlots;
      s.pending = 0;
      return;
    }
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace aspi

using namespace aspi;

extern "C" DWORD HvlQueueCommand(DWORD context1, DWORD context2, SCSI_REQUEST* request) {
  HvlState& s = Hvl();
  if (!request) return 0x0A010000;
  AwaitOpening();
  if (!s.ringCreated) return request->result = 0x0A040000;
  std::unique_lock<std::timed_mutex> lock(s.ringMutex, std::defer_lock);
  if (!LockRing(lock)) return request->result = 0x0A040000;
  if (s.ring[s.head].state == kSlotFailed) {
    Refuse(request, context1, context2);
    return kNotExecuted;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMutexWaitMs);
  while (s.freeSlots == 0) {  // the worker frees slots meanwhile
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (std::chrono::steady_clock::now() > deadline || !LockRing(lock)) return request->result = 0x0A040000;
  }
  RingSlot& slot = s.ring[s.tail];
  s.tail = (s.tail + 1) % kRingSlots;
  --s.freeSlots;
  slot.request = request;
  slot.context1 = context1;
  slot.context2 = context2;
  slot.resends = 0;
  BuildExecSrb(request, &s.workerEvent, slot.srb);
  slot.state = kSlotQueued;
  s.pending += 1;
  RingSlot& head = s.ring[s.head];
  if (head.state == kSlotQueued && !Submit(head)) {
    s.workerEvent.Set();
    return 0x0A060002 | DWORD(head.srb.SRB_Status) << 8;
  }
  return 0;
}
