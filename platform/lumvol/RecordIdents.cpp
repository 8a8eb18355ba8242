#include "RecordIdents.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace lumvol {

namespace {

constexpr size_t kMaxNameUnits = 1024;

bool IsHighSurrogateUnit(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogateUnit(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// ";n" of a file's version n, as digits.
size_t VersionText(const FileTreeEntry* node, bool directory, char (&text)[8]) {
  if (directory || node->version == 0) return 0;
  text[0] = ';';
  if (node->version < 10) {  // most files: one digit
    text[1] = char('0' + node->version);
    return 2;
  }
  char digits[6];
  size_t n = 0;
  for (unsigned v = node->version; v; v /= 10) digits[n++] = char('0' + v % 10);
  for (size_t i = 0; i < n; ++i) text[1 + i] = digits[n - 1 - i];
  return n + 1;
}

// Where a and b first differ within their first n bytes (n when they do not), eight bytes a step: names of a
// folder mostly share a long beginning.
size_t Mismatch(const char* a, const char* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      const uint64_t differ = x ^ y;  // the first differing byte is the lowest one in memory
      return i + size_t(std::endian::native == std::endian::little ? std::countr_zero(differ) : std::countl_zero(differ)) / 8;
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

int ComparePadded(std::string_view x, std::string_view y) {
  const size_t n = std::min(x.size(), y.size());
  if (const size_t i = Mismatch(x.data(), y.data(), n); i < n) return uint8_t(x[i]) < uint8_t(y[i]) ? -1 : 1;
  // The longer one's rest against the blanks the shorter is padded with.
  const bool xLonger = x.size() > y.size();
  for (const char c : (xLonger ? x : y).substr(n))
    if (c != ' ') return (uint8_t(c) < 0x20) == xLonger ? -1 : 1;
  return 0;
}

// A Joliet identifier's byte at i with ASCII lower case raised (the high byte of a unit is at even i).
uint8_t FoldedJolietByte(std::string_view ident, size_t i) {
  const uint8_t c = uint8_t(ident[i]);
  if ((i & 1) && ident[i - 1] == 0 && c >= 'a' && c <= 'z') return uint8_t(c - 32);
  return c;
}

}  // namespace

size_t PutIsoIdent(char* out, const FileTreeEntry* node, bool directory, size_t* units) {
  const char* name = static_cast<const char*>(node->name);
  const size_t length = name ? strnlen(name, kMaxNameUnits) : 0;
  if (length) std::memcpy(out, name, length);
  char version[8];
  const size_t versionSize = VersionText(node, directory, version);
  std::memcpy(out + length, version, versionSize);
  if (units) *units = length;
  return length + versionSize;
}

size_t PutJolietIdent(char* out, const FileTreeEntry* node, bool directory, size_t* units) {
  const char16_t* name = static_cast<const char16_t*>(node->name);
  // One pass over the name: each unit as it is, high byte first, noting the highest (a surrogate may be among
  // the units only from 0xD800 on; then the whole name goes the long way).
  // Two units a step: a unit that is no terminator has one more unit after it, so the second read stays
  // within the name, and an even limit is never passed in the middle of a step.
  static_assert(kMaxNameUnits % 2 == 0);
  size_t length = 0;
  char16_t highest = 0;
  const auto take = [out, &highest](size_t at, char16_t c) {
    out[2 * at] = char(c >> 8);
    out[2 * at + 1] = char(c & 0xFF);
    highest = std::max(highest, c);
  };
  for (; name && length < kMaxNameUnits; length += 2) {
    const char16_t first = name[length];
    if (!first) break;
    take(length, first);
    const char16_t second = name[length + 1];
    if (!second) {
      ++length;
      break;
    }
    take(length + 1, second);
  }
  const bool surrogates =
      highest >= 0xD800 && std::any_of(name, name + length, [](char16_t c) { return (c & 0xF800) == 0xD800; });
  char* p = out + 2 * length;
  const auto put = [&p](char16_t c) {
    *p++ = char(c >> 8);
    *p++ = char(c & 0xFF);
  };
  size_t made = length;
  if (surrogates) {
    p = out;
    made = 0;
    for (size_t i = 0; i < length; ++i, ++made) {
      char16_t c = name[i];
      if (IsHighSurrogateUnit(c) && i + 1 < length && IsLowSurrogateUnit(name[i + 1])) {
        c = u'_';
        ++i;
      } else if (IsHighSurrogateUnit(c) || IsLowSurrogateUnit(c)) {
        c = u'_';
      }
      put(c);
    }
  }
  char version[8];
  const size_t versionSize = VersionText(node, directory, version);
  for (size_t i = 0; i < versionSize; ++i) put(char16_t(version[i]));
  if (units) *units = made;
  return size_t(p - out);
}

size_t PutNodeIdent(char* out, const FileTreeEntry* node, bool joliet, bool directory) {
  const size_t size = joliet ? PutJolietIdent(out, node, directory, nullptr) : PutIsoIdent(out, node, directory, nullptr);
  if (size) return size;
  std::memset(out, '_', joliet ? 2 : 1);
  return joliet ? 2 : 1;
}

size_t AppendIsoIdent(std::string& out, const FileTreeEntry* node, bool directory) {
  char bytes[kMaxIdentBytes];
  size_t units = 0;
  out.append(bytes, PutIsoIdent(bytes, node, directory, &units));
  return units;
}

size_t AppendJolietIdent(std::string& out, const FileTreeEntry* node, bool directory) {
  char bytes[kMaxIdentBytes];
  size_t units = 0;
  out.append(bytes, PutJolietIdent(bytes, node, directory, &units));
  return units;
}

void AppendNodeIdent(std::string& out, const FileTreeEntry* node, bool joliet, bool directory) {
  char bytes[kMaxIdentBytes];
  out.append(bytes, PutNodeIdent(bytes, node, joliet, directory));
}

char* IdentBuffer::Grow(size_t bytes) {
  const size_t capacity = std::max({capacity_ * 2, size_ + bytes, size_t(4096)});
  auto grown = std::make_unique<char[]>(capacity);
  if (size_) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
  return bytes_.get() + size_;
}

IdentRef IdentBuffer::Add(const FileTreeEntry* node, bool joliet, bool directory, bool* standIn, size_t* units) {
  IdentRef r;
  r.at = uint32_t(size_);
  char* p = Room(kMaxIdentBytes + 1);  // made in place
  size_t made = 0;
  size_t size = joliet ? PutJolietIdent(p, node, directory, &made) : PutIsoIdent(p, node, directory, &made);
  if (units) *units = made;
  if (standIn) *standIn = size == 0;
  if (size == 0) {
    size = joliet ? 2 : 1;
    std::memset(p, '_', size);
  }
  p[size] = '\0';
  r.size = uint32_t(size);
  size_ += size + 1;
  if (joliet) return r;
  if (!directory && node->version != 0 && made != 0)
    SplitName(r, made, node->version);  // the name, ";" and the version's digits: no need to read them back
  else
    Split(r, directory);
  return r;
}

IdentRef IdentBuffer::AddBytes(std::string_view ident, bool directory) {
  IdentRef r;
  r.at = uint32_t(size_);
  r.size = uint32_t(ident.size());
  char* p = Room(ident.size() + 1);
  if (!ident.empty()) std::memcpy(p, ident.data(), ident.size());
  p[ident.size()] = '\0';
  size_ += ident.size() + 1;
  Split(r, directory);
  return r;
}

void IdentBuffer::SplitName(IdentRef& r, size_t nameBytes, long version) const {
  r.version = version;
  const char* at = bytes_.get() + r.at;
  const void* dot = std::memchr(at, '.', nameBytes);
  r.nameSize = uint32_t(dot ? static_cast<const char*>(dot) - at : nameBytes);
  r.extAt = uint32_t(dot ? r.nameSize + 1 : nameBytes);
  r.extSize = uint32_t(nameBytes - r.extAt);
}

void IdentBuffer::Split(IdentRef& r, bool directory) const {
  const std::string_view s = View(r);
  if (directory) {
    r.nameSize = r.size;
    return;
  }
  const size_t semi = s.rfind(';');
  const std::string_view base = semi == std::string_view::npos ? s : s.substr(0, semi);
  // The version as the text after the last ";" reads (the identifier is followed by a zero byte).
  r.version = semi == std::string_view::npos ? 0 : std::strtol(s.data() + semi + 1, nullptr, 10);
  const size_t dot = base.find('.');
  r.nameSize = uint32_t(dot == std::string_view::npos ? base.size() : dot);
  r.extAt = uint32_t(dot == std::string_view::npos ? base.size() : dot + 1);
  r.extSize = uint32_t(base.size() - r.extAt);
}

bool IsoLess(const IdentBuffer& buffer, const IdentRef& a, const IdentRef& b) {
  const std::string_view x = buffer.View(a), y = buffer.View(b);
  if (int c = ComparePadded(x.substr(0, a.nameSize), y.substr(0, b.nameSize))) return c < 0;
  if (int c = ComparePadded(x.substr(a.extAt, a.extSize), y.substr(b.extAt, b.extSize))) return c < 0;
  if (a.version != b.version) return a.version > b.version;
  return x < y;
}

NeighbourOrder CompareNeighbours(std::string_view a, std::string_view b, bool joliet) {
  const size_t n = std::min(a.size(), b.size());
  const size_t i = Mismatch(a.data(), b.data(), n);
  if (i == n) {  // a shorter prefix goes first in either order
    const int bytes = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    return {bytes, bytes < 0, i};
  }
  const int bytes = uint8_t(a[i]) < uint8_t(b[i]) ? -1 : 1;
  // The bytes before i are equal, so are their folded forms; a unit's high byte (even i) never folds.
  return {bytes, joliet ? FoldedJolietByte(a, i) < FoldedJolietByte(b, i) : bytes < 0, i};
}

bool IdentsAscend(std::string_view a, std::string_view b, bool joliet) { return CompareNeighbours(a, b, joliet).ascend; }

void FirstWithIdent::Reset(size_t count, bool joliet) {
  joliet_ = joliet;
  size_t size = 16;
  while (size < count * 2) size *= 2;
  slots_.assign(size, Slot{});
}

uint64_t FirstWithIdent::Hash(std::string_view ident) const {
  constexpr uint64_t kPrime = 1099511628211ull;
  // The slot is taken from the low bits, which a product builds from the low bits alone: the high ones are
  // folded down at the end.
  const auto finish = [](uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
  };
  uint64_t h = 14695981039346656037ull;
  const auto* p = reinterpret_cast<const uint8_t*>(ident.data());
  const size_t n = ident.size();
  if (!joliet_) {
    // Eight bytes a step (what the clash check compares is the whole identifier).
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      h = (h ^ word) * kPrime;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * kPrime;
    return finish(h);
  }
  // A unit at a time, ASCII lower case raised as Same compares.
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint8_t low = p[i + 1];
    if (p[i] == 0 && low >= 'a' && low <= 'z') low = uint8_t(low - 32);
    h = (h ^ (uint64_t(p[i]) << 8 | low)) * kPrime;
  }
  if (n & 1) h = (h ^ p[n - 1]) * kPrime;
  return finish(h);
}

bool FirstWithIdent::Same(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  if (!joliet_) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldedJolietByte(a, i) != FoldedJolietByte(b, i)) return false;
  return true;
}

const FileTreeEntry* FirstWithIdent::Note(std::string_view ident, const FileTreeEntry* node) {
  const uint64_t hash = Hash(ident);
  const size_t mask = slots_.size() - 1;
  for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (!slot.node) {
      slot = Slot{hash, ident, node};
      return node;
    }
    if (slot.hash == hash && Same(slot.ident, ident)) return slot.node;
  }
}

}  // namespace lumvol
