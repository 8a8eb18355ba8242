#include "FsNameIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "TextConvert.h"

namespace {

// A name is hashed a 64-bit word at a time (8 ISO 9660 bytes or 4 Joliet units, the last word padded with
// zeros), each word folded first. Words of ASCII units are folded all at once; a word holding a 0 unit (the
// name ends in it) or, in Joliet, a unit beyond ASCII is folded unit by unit into the same word.
constexpr uint64_t kBytes01 = 0x0101010101010101ull;
constexpr uint64_t kBytes80 = 0x8080808080808080ull;
constexpr uint64_t kUnits0001 = 0x0001000100010001ull;
constexpr uint64_t kUnits0080 = 0x0080008000800080ull;
constexpr uint64_t kUnits8000 = 0x8000800080008000ull;
constexpr uint64_t kUnitsFF80 = 0xFF80FF80FF80FF80ull;
// The fast forms read a word of units from memory: its units lie from the low end only on a little-endian
// machine (elsewhere every word is folded unit by unit).
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// One step of the chain: a multiplication carries each bit up, the shift brings the high bits down again.
uint64_t IndexChain(uint64_t h, uint64_t word) {
  h = (h ^ word) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

// The last step takes the length in and spreads every bit over the whole hash (the folder's set keeps 32 of
// its bits and places a name by its lowest ones).
uint64_t Finish(uint64_t h, size_t n) {
  h ^= uint64_t(n);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

// Lanes of 8 or 16 bits whose value is below 0x80 and lies in A-Z get 0x20 added. Each lane is taken as 7
// bits for the two sums, so no carry crosses into the next lane; a lane of 0x80 or more is never raised.
uint64_t FoldAsciiBytes(uint64_t w) {
  const uint64_t low7 = w & ~kBytes80;
  const uint64_t fromA = low7 + kBytes01 * (0x80 - 'A');     // top bit set from 'A' on
  const uint64_t pastZ = low7 + kBytes01 * (0x80 - 'Z' - 1);  // top bit set past 'Z'
  return w | ((fromA & ~pastZ & ~w & kBytes80) >> 2);
}

uint64_t FoldAsciiUnits(uint64_t w) {  // every lane below 0x80
  const uint64_t fromA = w + kUnits0001 * (0x80 - 'A');
  const uint64_t pastZ = w + kUnits0001 * (0x80 - 'Z' - 1);
  return w | ((fromA & ~pastZ & kUnits0080) >> 2);
}

bool HasZeroByte(uint64_t w) { return ((w - kBytes01) & ~w & kBytes80) != 0; }
bool HasZeroUnit(uint64_t w) { return ((w - kUnits0001) & ~w & kUnits8000) != 0; }

char FoldIsoUnit(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
char16_t FoldJolietUnit(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
  return char16_t(LowerCodePoint(c));
}

template <typename Char>
struct Folding;

template <>
struct Folding<char> {
  using Unit = uint8_t;
  static char Fold(char c) { return FoldIsoUnit(c); }
  // The fast fold of a word whose taken units are none of them 0 (pad: 0x01 in the lanes not taken).
  static bool FoldWord(uint64_t& w, uint64_t pad) {
    if (HasZeroByte(w | pad)) return false;
    w = FoldAsciiBytes(w);
    return true;
  }
};

template <>
struct Folding<char16_t> {
  using Unit = uint16_t;
  static char16_t Fold(char16_t c) { return FoldJolietUnit(c); }
  static bool FoldWord(uint64_t& w, uint64_t pad) {
    if ((w & kUnitsFF80) != 0 || HasZeroUnit(w | pad)) return false;
    w = FoldAsciiUnits(w);
    return true;
  }
};

// Folds up to count units into a word (zeros beyond them); the units taken, fewer when a 0 unit ends the name.
template <typename Char>
size_t FoldUnits(const Char* units, size_t count, uint64_t& word) {
  constexpr unsigned kBits = 8 * sizeof(Char);
  word = 0;
  size_t i = 0;
  for (; i < count && units[i] != 0; ++i)
    word |= uint64_t(static_cast<typename Folding<Char>::Unit>(Folding<Char>::Fold(units[i]))) << (i * kBits);
  return i;
}

template <typename Char>
uint64_t FoldedHash(const Char* name, size_t n) {
  constexpr size_t kPerWord = sizeof(uint64_t) / sizeof(Char);
  constexpr unsigned kBits = 8 * sizeof(Char);
  constexpr uint64_t kLaneOnes = sizeof(Char) == 1 ? kBytes01 : kUnits0001;
  uint64_t h = 14695981039346656037ull;
  size_t at = 0;
  for (; n - at >= kPerWord; at += kPerWord) {
    uint64_t word;
    bool folded = false;
    if constexpr (kLittleEndian) {
      std::memcpy(&word, name + at, sizeof word);
      folded = Folding<Char>::FoldWord(word, 0);
    }
    if (!folded) {
      const size_t taken = FoldUnits(name + at, kPerWord, word);
      if (taken < kPerWord) {  // the name ends at a 0 unit
        if (taken) h = IndexChain(h, word);
        return Finish(h, at + taken);
      }
    }
    h = IndexChain(h, word);
  }
  if (at < n) {
    // The last units, fewer than a word. A name of a word or more has them read as the end of the word that
    // ends with the name (memory of the name), moved down to the low lanes: the same word as one padded.
    size_t take = n - at;
    uint64_t word = 0;
    bool folded = false;
    if constexpr (kLittleEndian) {
      if (n >= kPerWord) {
        std::memcpy(&word, name + n - kPerWord, sizeof word);
        word >>= (kPerWord - take) * kBits;
        folded = Folding<Char>::FoldWord(word, kLaneOnes << (take * kBits));  // lanes not taken read as 1
      }
    }
    if (!folded) take = FoldUnits(name + at, take, word);
    if (take) h = IndexChain(h, word);
    at += take;
  }
  return Finish(h, at);
}

}  // namespace

uint64_t FoldedIsoNameHash(const char* name, size_t n) { return name ? FoldedHash(name, n) : FoldedHash("", 0); }

uint64_t FoldedJolietNameHash(const char16_t* name, size_t n) {
  return name ? FoldedHash(name, n) : FoldedHash(u"", 0);
}

void FsNameKeySet::Add(uint64_t hash) {
  ++live_;
  if ((used_ + 1) * 2 > keys_.size()) Grow();
  const uint32_t key = Key(hash);
  size_t i = key & (keys_.size() - 1);
  for (; keys_[i] != 0; i = (i + 1) & (keys_.size() - 1))
    if (keys_[i] == key) return;  // a name of the same hash is there already
  keys_[i] = key;
  ++used_;
}

bool FsNameKeySet::Remove() {
  if (live_ > 0) --live_;
  if (live_ == 0) {
    Clear(true);
    return false;
  }
  // Slots taken by names that went: more of them than of names that are there, and the set is built again.
  return used_ > 2 * live_ + 8;
}

void FsNameKeySet::Clear(bool keepRoom) {
  if (keepRoom) {
    std::fill(keys_.begin(), keys_.end(), 0u);
  } else {
    keys_.clear();
    keys_.shrink_to_fit();
  }
  used_ = live_ = 0;
}

void FsNameKeySet::Grow() {
  std::vector<uint32_t> old(keys_.empty() ? 8 : keys_.size() * 2, 0u);
  old.swap(keys_);
  for (uint32_t key : old) {
    if (key == 0) continue;
    size_t i = key & (keys_.size() - 1);
    while (keys_[i] != 0) i = (i + 1) & (keys_.size() - 1);
    keys_[i] = key;
  }
}
