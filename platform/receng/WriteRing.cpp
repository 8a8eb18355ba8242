/*
 * Passes filled buffers from one thread to a writer thread through a fixed ring. The filler calls
 * Acquire, fills the slot and calls Commit; WriterLoop sends slots in the same order and frees
 * each after its write succeeds. One mutex guards the counters, and one condition variable wakes
 * both sides.
 */
#include "WriteRing.h"

#include <algorithm>

#include "WriterPriority.h"

namespace receng {

namespace {

std::mutex g_statsMutex;
ReadAheadStats g_stats;

}  // namespace

size_t ReadAheadBytes(WORD buffers, WORD bufferBlocks, DWORD blockBytes, int multiplier, bool dvd) {
  constexpr size_t kMaxBytes = size_t(256) << 20;
  const size_t configured = size_t(buffers) * bufferBlocks * blockBytes;
  // At 0 for a CD this is 52 × 176400 = 9172800 bytes a second, so three seconds ask for 27518400.
  const size_t bytesPerSecond = size_t(multiplier > 0 ? multiplier : dvd ? 24 : 52) * (dvd ? 1385000 : 176400);
  return std::min(std::max(configured, bytesPerSecond * kReadAheadSeconds), kMaxBytes);
}

ReadAheadStats LastReadAheadStats() {
  std::lock_guard<std::mutex> lock(g_statsMutex);
  return g_stats;
}

void SetLastReadAheadStats(const ReadAheadStats& stats) {
  std::lock_guard<std::mutex> lock(g_statsMutex);
  g_stats = stats;
}

WriteRing::WriteRing(size_t slots, size_t slotBytes, Writer writer)
    : writer_(std::move(writer)), slots_(std::max<size_t>(slots, 2)) {
  for (Slot& s : slots_) s.data.resize(slotBytes);
  thread_ = std::thread([this] { WriterLoop(); });
  RaiseWriterThread(thread_.native_handle());
}

WriteRing::~WriteRing() { Stop(); }

void WriteRing::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // Joining waits for a write under way; the joinable test lets the destructor call Stop again.
  if (thread_.joinable()) thread_.join();
}

BYTE* WriteRing::Acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return queued_ < slots_.size() || failure_ || stop_; });
  if (failure_ || stop_) return nullptr;
  // The slot isn't reserved until Commit. The writer raises head_ as it lowers queued_, so their
  // sum modulo the ring still names this slot in Commit: with 4 slots, 3 + 2 and 0 + 1 both give
  // 1. This holds for a single filling thread.
  return slots_[(head_ + queued_) % slots_.size()].data.data();
}

void WriteRing::Commit(DWORD blocks, DWORD bytes, DWORD counted) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slots_[(head_ + queued_) % slots_.size()];
    s.blocks = blocks;
    s.bytes = bytes;
    s.counted = counted;
    ++queued_;
    queuedBytes_ += bytes;
  }
  changed_.notify_all();
}

void WriteRing::WaitForWrite() {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t writes = writes_;
  changed_.wait(lock, [&] { return writes_ != writes || queued_ == 0 || failure_ || stop_; });
}

WriteRing::State WriteRing::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  State s;
  s.counted = counted_;
  s.queuedBytes = queuedBytes_;
  s.capacityBytes = slots_.size() * slots_.front().data.size();
  s.idle = queued_ == 0 && !writing_;
  s.failure = failure_;
  return s;
}

void WriteRing::WriterLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return queued_ > 0 || stop_; });
    if (stop_) return;
    Slot& s = slots_[head_];
    writing_ = true;
    // Unlocked so that the filler can go on during a slow write; the slot still counts in queued_,
    // so Acquire can't hand it out.
    lock.unlock();
    const DWORD code = writer_(s.data.data(), s.blocks);
    lock.lock();
    writing_ = false;
    ++writes_;
    if (code) {
      // The failed slot stays queued, so waiters must test failure_ as well as the counters.
      failure_ = code;
      changed_.notify_all();
      return;
    }
    head_ = (head_ + 1) % slots_.size();
    --queued_;
    queuedBytes_ -= s.bytes;
    counted_ += s.counted;
    changed_.notify_all();
  }
}

}  // namespace receng
