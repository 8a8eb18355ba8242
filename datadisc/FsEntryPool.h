// Memory of the tree's file entries: blocks of 2 MiB, filled entry by entry (one mapping for thousands of
// entries, no heap block each), each a huge page where the system gives them. Freed entries are reused; the
// blocks go back when the last entry does.
// Builds with the address sanitizer take every entry from the heap, so that it still sees each one.
#pragma once

#include <cstddef>

namespace fsentrypool {

// Room for one entry of that size (at most the pool's slot size; larger ones come from the heap).
void* Allocate(size_t bytes);
void Free(void* entry, size_t bytes);

}  // namespace fsentrypool
