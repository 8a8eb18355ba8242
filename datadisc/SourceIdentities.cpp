#include "SourceIdentities.h"

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

uint64_t Rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void SipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1;
  v1 = Rotl(v1, 13) ^ v0;
  v0 = Rotl(v0, 32);
  v2 += v3;
  v3 = Rotl(v3, 16) ^ v2;
  v0 += v3;
  v3 = Rotl(v3, 21) ^ v0;
  v2 += v1;
  v1 = Rotl(v1, 17) ^ v2;
  v2 = Rotl(v2, 32);
}

// SipHash-1-3 of the bytes under a 128-bit key.
uint64_t SipHash13(const uint64_t key[2], std::string_view bytes) {
  uint64_t v0 = key[0] ^ 0x736f6d6570736575ull, v1 = key[1] ^ 0x646f72616e646f6dull;
  uint64_t v2 = key[0] ^ 0x6c7967656e657261ull, v3 = key[1] ^ 0x7465646279746573ull;
  const size_t n = bytes.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t m;
    std::memcpy(&m, bytes.data() + i, 8);
    v3 ^= m;
    SipRound(v0, v1, v2, v3);
    v0 ^= m;
  }
  uint64_t last = uint64_t(n) << 56;
  for (size_t k = 0; i + k < n; ++k) last |= uint64_t(uint8_t(bytes[i + k])) << (8 * k);
  v3 ^= last;
  SipRound(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int r = 0; r < 3; ++r) SipRound(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

const uint64_t* RunKey() {
  static const struct Keyed {
    uint64_t key[2] = {};
    Keyed() {
      if (getrandom(key, sizeof key, 0) != ssize_t(sizeof key)) {
        // No random bytes: the clock and this object's address still differ from run to run.
        key[0] = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        key[1] = uint64_t(reinterpret_cast<uintptr_t>(this)) * 0x9E3779B97F4A7C15ull;
      }
    }
  } keyed;
  return keyed.key;
}

}  // namespace

uint64_t SourceIdentities::Key(std::string_view path) { return SipHash13(RunKey(), path); }

void SourceIdentities::Add(std::string_view path, uint64_t device, uint64_t inode, uint64_t size) {
  entries_.push_back({Key(path), device, inode, size});
}

void SourceIdentities::Seal() {
  if (sorted_ != entries_.size()) {
    // The later of two entries of one key wins: a stable sort keeps them in the order they were added.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    auto last = std::unique(entries_.rbegin(), entries_.rend(), [](const Entry& a, const Entry& b) {
      return a.key == b.key;
    });
    entries_.erase(entries_.begin(), last.base());
    sorted_ = entries_.size();
  }
}

bool SourceIdentities::Find(std::string_view path, uint64_t& device, uint64_t& inode, uint64_t* size) {
  Seal();
  const uint64_t key = Key(path);
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), key,
                                      [](const Entry& e, uint64_t k) { return e.key < k; });
  if (found == entries_.end() || found->key != key) return false;
  device = found->device;
  inode = found->inode;
  if (size) *size = found->size;
  return true;
}

void SourceIdentities::Clear() {
  entries_.clear();
  entries_.shrink_to_fit();
  sorted_ = 0;
}
