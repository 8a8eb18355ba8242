// Track data read ahead of the recorder: the job's thread fills the slots of a ring (it runs the host's
// callbacks), a writer thread sends them to the recorder in order. A source that stalls for a moment is
// then covered by the ring as well as by the drive's own buffer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "wintypes.h"

namespace receng {

// Bytes of the ring for a track: "Buffers" × "Buffer Blocks" blocks of blockBytes, and at least what the
// recorder writes in kReadAheadSeconds at the speed multiplier (0: the fastest, taken as 24x DVD or 52x
// CD), so that a source stalling that long (a shared disk under load, a cold cache) leaves the drive's
// buffer full; at most 256 MiB.
inline constexpr size_t kReadAheadSeconds = 3;
size_t ReadAheadBytes(WORD buffers, WORD bufferBlocks, DWORD blockBytes, int multiplier, bool dvd);

// How the read-ahead fared in the last job (benches print it): the ring's size, and the lowest levels of
// the ring and of the recorder's buffer once the ring had filled and while the source still gave data;
// -1 when never measured.
struct ReadAheadStats {
  size_t ringBytes = 0;
  int lowestRingPercent = -1;
  int lowestDrivePercent = -1;
};
ReadAheadStats LastReadAheadStats();
void SetLastReadAheadStats(const ReadAheadStats& stats);

class WriteRing {
 public:
  // Sends one slot's blocks; answers 0 or the failure, which stops the writer.
  using Writer = std::function<DWORD(const BYTE* data, DWORD blocks)>;

  // slots of slotBytes each (at least two); the writer thread starts at once, in the writer's real-time
  // class where the system allows it (WriterPriority.h).
  WriteRing(size_t slots, size_t slotBytes, Writer writer);
  ~WriteRing();  // stops the writer (what is still queued is not written)
  WriteRing(const WriteRing&) = delete;
  WriteRing& operator=(const WriteRing&) = delete;

  // Waits for a free slot to fill; null once the writer has stopped on a failure.
  BYTE* Acquire();
  // Queues the slot Acquire gave: blocks to write, of which counted add to the progress.
  void Commit(DWORD blocks, DWORD bytes, DWORD counted);
  // Waits until the writer has sent one more slot, has nothing queued or has failed.
  void WaitForWrite();
  // Lets the writer end its current write and stop; queued slots are dropped.
  void Stop();

  struct State {
    uint64_t counted = 0;     // counted blocks written
    size_t queuedBytes = 0;   // bytes filled and not yet written
    size_t capacityBytes = 0;
    bool idle = false;        // nothing queued, no write under way
    DWORD failure = 0;        // what the failed write answered
  };
  State Snapshot() const;

 private:
  struct Slot {
    std::vector<BYTE> data;
    DWORD blocks = 0, bytes = 0, counted = 0;
  };
  void WriterLoop();

  Writer writer_;
  std::vector<Slot> slots_;
  size_t head_ = 0;   // next slot the writer sends
  size_t queued_ = 0; // slots filled and not yet written (the one being written among them)
  size_t queuedBytes_ = 0;
  uint64_t counted_ = 0;
  uint64_t writes_ = 0;
  bool writing_ = false;
  bool stop_ = false;
  DWORD failure_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace receng
