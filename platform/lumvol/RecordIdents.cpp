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
  const size_t n = std::max(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t cx = i < x.size() ? uint8_t(x[i]) : 0x20;
    const uint8_t cy = i < y.size() ? uint8_t(y[i]) : 0x20;
    if (cx != cy) return cx < cy ? -1 : 1;
  }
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
  size_t length = 0;
  bool surrogates = false;
  for (; name && length < kMaxNameUnits && name[length]; ++length)
    surrogates = surrogates || IsHighSurrogate(name[length]) || IsLowSurrogate(name[length]);
  char version[8];
  const size_t versionSize = VersionText(node, directory, version);
  const size_t at = out.size();
  out.resize(at + 2 * (length + versionSize));  // a pair made one unit leaves room over
  char* p = out.data() + at;
  const auto put = [&p](char16_t c) {
    *p++ = char(c >> 8);
    *p++ = char(c & 0xFF);
  };
  if (!surrogates) {  // every unit as it is
    for (size_t i = 0; i < length; ++i) {
      p[2 * i] = char(name[i] >> 8);
      p[2 * i + 1] = char(name[i] & 0xFF);
    }
    p += 2 * length;
    for (size_t i = 0; i < versionSize; ++i) put(char16_t(version[i]));
    return length;
  }
  size_t units = 0;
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
  for (size_t i = 0; i < versionSize; ++i) put(char16_t(version[i]));
  out.resize(size_t(p - out.data()));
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
  if (!joliet) Split(r, directory);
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

void FirstWithIdent::Reset(size_t count, bool joliet) {
  joliet_ = joliet;
  size_t size = 16;
  while (size < count * 2) size *= 2;
  slots_.assign(size, Slot{});
}

uint64_t FirstWithIdent::Hash(std::string_view ident) const {
  uint64_t h = 14695981039346656037ull;
  if (!joliet_) {
    for (char c : ident) h = (h ^ uint8_t(c)) * 1099511628211ull;
    return h;
  }
  for (size_t i = 0; i < ident.size(); i += 2) {
    const size_t low = i + 1 < ident.size() ? i + 1 : i;
    h = (h ^ (uint64_t(uint8_t(ident[i])) << 8 | FoldedJolietByte(ident, low))) * 1099511628211ull;
  }
  return h;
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
