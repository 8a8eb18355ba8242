// Memory of the tree's file entries: blocks of 2 MiB that the system may back with huge pages, so a tree
// of 100,000 files touches a few dozen large pages instead of tens of thousands of small ones (each first
// touch of a page costs a fault). Freed entries are reused; the blocks go back when the last entry does.
// Builds with the address sanitizer take every entry from the heap, so that it still sees each one.
#pragma once

#include <cstddef>

namespace fsentrypool {

// Room for one entry of that size (at most the pool's slot size; larger ones come from the heap).
void* Allocate(size_t bytes);
void Free(void* entry, size_t bytes);

}  // namespace fsentrypool
