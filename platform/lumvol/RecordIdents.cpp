#include "RecordIdents.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lumvol {

namespace {

constexpr size_t kMaxNameUnits = 1024;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// ";n" of a file's version n, as digits.
size_t VersionText(const FileTreeEntry* node, bool directory, char (&text)[8]) {
  if (directory || node->version == 0) return 0;
  text[0] = ';';
  char digits[6];
  size_t n = 0;
  for (unsigned v = node->version; v; v /= 10) digits[n++] = char('0' + v % 10);
  for (size_t i = 0; i < n; ++i) text[1 + i] = digits[n - 1 - i];
  return n + 1;
}

int ComparePadded(std::string_view x, std::string_view y) {
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return uint8_t(x[i]) < uint8_t(y[i]) ? -1 : 1;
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

size_t AppendIsoIdent(std::string& out, const FileTreeEntry* node, bool directory) {
  const char* name = static_cast<const char*>(node->name);
  const size_t units = name ? strnlen(name, kMaxNameUnits) : 0;
  out.append(name ? name : "", units);
  char version[8];
  out.append(version, VersionText(node, directory, version));
  return units;
}

size_t AppendJolietIdent(std::string& out, const FileTreeEntry* node, bool directory) {
  const char16_t* name = static_cast<const char16_t*>(node->name);
  char version[8];
  const size_t versionSize = VersionText(node, directory, version);
  // One pass over the name: each unit as it is, high byte first, noting whether a surrogate turns up (then
  // the whole name goes the long way). A short name is all there is to most folders, so the pass goes into
  // a buffer of the longest name and the identifier into out with one copy.
  char bytes[2 * (kMaxNameUnits + sizeof version)];
  size_t length = 0;
  bool surrogates = false;
  for (char16_t c; name && length < kMaxNameUnits && (c = name[length]) != 0; ++length) {
    bytes[2 * length] = char(c >> 8);
    bytes[2 * length + 1] = char(c & 0xFF);
    surrogates |= (c & 0xF800) == 0xD800;
  }
  char* p = bytes + 2 * length;
  const auto put = [&p](char16_t c) {
    *p++ = char(c >> 8);
    *p++ = char(c & 0xFF);
  };
  size_t units = length;
  if (surrogates) {
    p = bytes;
    units = 0;
    for (size_t i = 0; i < length; ++i, ++units) {
      char16_t c = name[i];
      if (IsHighSurrogate(c) && i + 1 < length && IsLowSurrogate(name[i + 1])) {
        c = u'_';
        ++i;
      } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
        c = u'_';
      }
      put(c);
    }
  }
  for (size_t i = 0; i < versionSize; ++i) put(char16_t(version[i]));
  out.append(bytes, size_t(p - bytes));
  return units;
}

void AppendNodeIdent(std::string& out, const FileTreeEntry* node, bool joliet, bool directory) {
  const size_t before = out.size();
  joliet ? AppendJolietIdent(out, node, directory) : AppendIsoIdent(out, node, directory);
  if (out.size() == before) out.append(joliet ? 2 : 1, '_');
}

IdentRef IdentBuffer::Add(const FileTreeEntry* node, bool joliet, bool directory, bool* standIn, size_t* units) {
  IdentRef r;
  r.at = uint32_t(bytes_.size());
  const size_t made = joliet ? AppendJolietIdent(bytes_, node, directory) : AppendIsoIdent(bytes_, node, directory);
  if (units) *units = made;
  if (standIn) *standIn = bytes_.size() == r.at;
  if (bytes_.size() == r.at) bytes_.append(joliet ? 2 : 1, '_');
  r.size = uint32_t(bytes_.size() - r.at);
  bytes_.push_back('\0');
  if (joliet) return r;
  if (!directory && node->version != 0 && made != 0)
    SplitName(r, made, node->version);  // the name, ";" and the version's digits: no need to read them back
  else
    Split(r, directory);
  return r;
}

IdentRef IdentBuffer::AddBytes(std::string_view ident, bool directory) {
  IdentRef r;
  r.at = uint32_t(bytes_.size());
  r.size = uint32_t(ident.size());
  bytes_.append(ident);
  bytes_.push_back('\0');
  Split(r, directory);
  return r;
}

void IdentBuffer::SplitName(IdentRef& r, size_t nameBytes, long version) const {
  r.version = version;
  const void* dot = std::memchr(bytes_.data() + r.at, '.', nameBytes);
  r.nameSize = uint32_t(dot ? static_cast<const char*>(dot) - (bytes_.data() + r.at) : nameBytes);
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

bool IdentsAscend(std::string_view a, std::string_view b, bool joliet) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() < b.size();  // a shorter prefix goes first in either order
  // The bytes before i are equal, so are their folded forms; a unit's high byte (even i) never folds.
  if (!joliet) return uint8_t(a[i]) < uint8_t(b[i]);
  return FoldedJolietByte(a, i) < FoldedJolietByte(b, i);
}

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
