// Storage of one entry name: inline up to a fixed number of characters, else in a heap block of
// ((length + 5) rounded down to a multiple of 4) characters that only grows. The terminator is always there.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

template <typename Char, size_t InlineChars>
class FsNameStore {
 public:
  static constexpr size_t kInline = InlineChars;

  FsNameStore() = default;
  FsNameStore(const FsNameStore& o) { Set(o.Get(), o.Length(), nullptr); }
  FsNameStore& operator=(const FsNameStore&) = delete;

  // Stores the first n characters. Without memory for a heap block the name is cut to the inline
  // capacity and false comes back. onHeap (when given) tells where the name now lies.
  bool Set(const Char* s, size_t n, bool* onHeap) {
    bool ok = true;
    if (heap_ || n > InlineChars) {
      if (n + 1 > heapCapacity_) {
        size_t capacity = (n + 5) & ~size_t(3);
        Char* block = new (std::nothrow) Char[capacity];
        if (block) {
          heap_.reset(block);
          heapCapacity_ = capacity;
        } else if (!heap_) {
          n = InlineChars;
          ok = false;
        } else {
          n = heapCapacity_ - 1;
          ok = false;
        }
      }
    }
    Char* target = heap_ ? heap_.get() : inline_;
    if (n) std::memmove(target, s, n * sizeof(Char));
    target[n] = 0;
    length_ = n;
    if (onHeap) *onHeap = heap_ != nullptr;
    return ok;
  }
  const Char* Get() const { return heap_ ? heap_.get() : inline_; }
  size_t Length() const { return length_; }
  bool OnHeap() const { return heap_ != nullptr; }
  size_t HeapCapacity() const { return heapCapacity_; }

 private:
  Char inline_[InlineChars + 1] = {};
  std::unique_ptr<Char[]> heap_;
  size_t heapCapacity_ = 0;
  size_t length_ = 0;
};
