#include "FsEntryPool.h"

#include "FsEntry.h"

#include <sys/mman.h>

#include <cstdint>
#include <atomic>
#include <mutex>
#include <thread>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define FS_ENTRY_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FS_ENTRY_POOL_OFF 1
#endif
#endif

namespace fsentrypool {

namespace {

#ifndef FS_ENTRY_POOL_OFF
constexpr size_t kBlockBytes = size_t(2) << 20;
// A file entry, rounded up to its alignment (each slot starts where the entry's alignment wants it).
constexpr size_t kSlotAlign = alignof(CFsFileEntry) < alignof(void*) ? alignof(void*) : alignof(CFsFileEntry);
constexpr size_t kSlotBytes = (sizeof(CFsFileEntry) + kSlotAlign - 1) & ~(kSlotAlign - 1);

struct FreeSlot {
  FreeSlot* next;
};

// The pool's lock: held for a few stores at a time, by one thread nearly always (the tree's), so a flag set
// and cleared costs less than a mutex; a second thread waits its turn yielding.
class PoolLock {
 public:
  void lock() {
    while (taken_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  void unlock() { taken_.clear(std::memory_order_release); }

 private:
  std::atomic_flag taken_ = ATOMIC_FLAG_INIT;
};

struct Pool {
  PoolLock lock;
  std::vector<void*> blocks;
  FreeSlot* freeSlots = nullptr;
  char* fresh = nullptr;  // the untouched rest of the last block
  char* freshEnd = nullptr;
  size_t live = 0;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: entries may outlive static destructors
  return *pool;
}

// A block, or null: one huge page where the system gives them, made present at once. Where the system is
// virtualised, the first touch of every page traps into the host, and a file entry's constructor paid that
// trap for each small page its stores reached (a tenth of building a tree of many small files); a huge page
// is one trap, and its zeroing costs less than the traps it saves. The last block holds its 2 MiB from its
// first entry on. Without huge pages the block's small pages are made present in the same one call.
void* NewBlock() {
  // Twice the size, trimmed to the 2 MiB boundary within: a huge page wants an aligned block.
  void* mapped = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  char* const base = static_cast<char*>(mapped);
  char* const block =
      reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + kBlockBytes - 1) & ~uintptr_t(kBlockBytes - 1));
  if (block > base) munmap(base, size_t(block - base));
  char* const tail = block + kBlockBytes;
  if (tail < base + 2 * kBlockBytes) munmap(tail, size_t(base + 2 * kBlockBytes - tail));
  madvise(block, kBlockBytes, MADV_HUGEPAGE);  // hints both: without them, pages fault in as they are reached
#ifdef MADV_POPULATE_WRITE
  madvise(block, kBlockBytes, MADV_POPULATE_WRITE);
#endif
  return block;
}
#endif

}  // namespace

void* Allocate(size_t bytes) {
#ifndef FS_ENTRY_POOL_OFF
  if (bytes <= kSlotBytes) {
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    void* slot = nullptr;
    if (pool.freeSlots) {
      slot = pool.freeSlots;
      pool.freeSlots = pool.freeSlots->next;
    } else {
      if (pool.fresh == pool.freshEnd) {
        void* block = NewBlock();
        if (!block) throw std::bad_alloc();
        pool.blocks.push_back(block);
        pool.fresh = static_cast<char*>(block);
        pool.freshEnd = pool.fresh + kBlockBytes / kSlotBytes * kSlotBytes;
      }
      slot = pool.fresh;
      pool.fresh += kSlotBytes;
    }
    ++pool.live;
    return slot;
  }
#endif
  return ::operator new(bytes);
}

void Free(void* entry, size_t bytes) {
  if (!entry) return;
#ifndef FS_ENTRY_POOL_OFF
  if (bytes <= kSlotBytes) {
    Pool& pool = ThePool();
    std::lock_guard guard(pool.lock);
    if (--pool.live == 0) {
      // The last entry went: the blocks go back to the system.
      for (void* block : pool.blocks) munmap(block, kBlockBytes);
      pool.blocks.clear();
      pool.freeSlots = nullptr;
      pool.fresh = pool.freshEnd = nullptr;
      return;
    }
    auto* slot = static_cast<FreeSlot*>(entry);
    slot->next = pool.freeSlots;
    pool.freeSlots = slot;
    return;
  }
#endif
  (void)bytes;
  ::operator delete(entry);
}

}  // namespace fsentrypool
