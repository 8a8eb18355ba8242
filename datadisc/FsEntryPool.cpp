#include "FsEntryPool.h"

#include "FsEntry.h"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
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

struct Pool {
  std::mutex lock;
  std::vector<void*> blocks;
  FreeSlot* freeSlots = nullptr;
  char* fresh = nullptr;  // the untouched rest of the last block
  char* freshEnd = nullptr;
  char* populated = nullptr;  // the end of the last block's pages made present
  size_t live = 0;
};

// The pages of a block are made present a run at a time, ahead of the entries that fill them: one call in
// place of a page fault per page (faults cost most where the system is virtualised), at most one run's worth
// of memory early.
constexpr size_t kPopulateBytes = size_t(128) << 10;

void PopulateAhead(Pool& pool, const char* needed) {
  if (needed <= pool.populated) return;
  char* const blockEnd = static_cast<char*>(pool.blocks.back()) + kBlockBytes;
  char* const from = pool.populated;
  pool.populated = std::min(blockEnd, from + kPopulateBytes);
#ifdef MADV_POPULATE_WRITE
  madvise(from, size_t(pool.populated - from), MADV_POPULATE_WRITE);  // a hint: without it, pages fault in
#endif
}

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: entries may outlive static destructors
  return *pool;
}

// A block of small pages, or null. Huge pages would hold a whole 2 MiB from the first entry of the last
// block on, and faulting them in on a busy machine took longer than the small pages they save.
void* NewBlock() {
  void* block = mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  madvise(block, kBlockBytes, MADV_NOHUGEPAGE);  // a hint: where the system backs all memory with huge pages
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
        pool.populated = pool.fresh;
      }
      PopulateAhead(pool, pool.fresh + kSlotBytes);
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
      pool.fresh = pool.freshEnd = pool.populated = nullptr;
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
