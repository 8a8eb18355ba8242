// Storage of one entry name: inline up to a fixed number of characters, else in a heap block of
// ((length + 5) rounded down to a multiple of 4) characters that only grows. The terminator is always there.
// The heap block's address shares the room of the inline characters, so a store is the inline room and
// two 32-bit counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

template <typename Char, size_t InlineChars>
class FsNameStore {
 public:
  static constexpr size_t kInline = InlineChars;

  FsNameStore() = default;
  FsNameStore(const FsNameStore& o) { Set(o.Get(), o.Length(), nullptr); }
  FsNameStore& operator=(const FsNameStore&) = delete;
  ~FsNameStore() {
    if (heapCapacity_) delete[] room_.heap;
  }

  // Stores the first n characters. Without memory for a heap block the name is cut to the inline
  // capacity and false comes back. onHeap (when given) tells where the name now lies.
  bool Set(const Char* s, size_t n, bool* onHeap) {
    bool ok = true;
    if (heapCapacity_ || n > InlineChars) {
      if (n + 1 > heapCapacity_) {
        const size_t capacity = (n + 5) & ~size_t(3);
        Char* block = capacity <= UINT32_MAX ? new (std::nothrow) Char[capacity] : nullptr;
        if (block) {
          // The old text may be the source (a name stored again from itself).
          if (n) std::memmove(block, s, n * sizeof(Char));
          if (heapCapacity_) delete[] room_.heap;
          room_.heap = block;
          heapCapacity_ = uint32_t(capacity);
          s = block;
        } else if (!heapCapacity_) {
          n = InlineChars;
          ok = false;
        } else {
          n = heapCapacity_ - 1;
          ok = false;
        }
      }
    }
    Char* target = heapCapacity_ ? room_.heap : room_.chars;
    if (n && target != s) std::memmove(target, s, n * sizeof(Char));
    target[n] = 0;
    length_ = uint32_t(n);
    if (onHeap) *onHeap = heapCapacity_ != 0;
    return ok;
  }
  const Char* Get() const { return heapCapacity_ ? room_.heap : room_.chars; }
  size_t Length() const { return length_; }
  bool OnHeap() const { return heapCapacity_ != 0; }
  size_t HeapCapacity() const { return heapCapacity_; }

 private:
  union Room {
    Char chars[InlineChars + 1] = {};
    Char* heap;
  } room_;
  uint32_t length_ = 0;
  uint32_t heapCapacity_ = 0;  // 0: the name lies inline
};
