#include "HiveFormat.h"


namespace registry {

namespace {

// Length of the valid UTF-8 sequence starting at s[i] (multi-byte only), or 0.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (c >= 0xF5 || len == 0 || i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
      (c == 0xF4 && c1 >= 0x90))
    return 0;
  return len;
}

void AppendQuoted(std::string& out, std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out += char(c);
      ++i;
    } else if (size_t len = c >= 0x80 ? Utf8SequenceLength(bytes, i) : 0) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    }
  }
  out += '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted field at line[pos]; advances pos past it.
bool ReadQuoted(std::string_view line, size_t& pos, std::string& out) {
  out.clear();
  if (pos >= line.size() || line[pos] != '"') return false;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++pos >= line.size()) return false;
    char e = line[pos];
    if (e == '"' || e == '\\') {
      out += e;
    } else if (e == 'x' && pos + 2 < line.size() && HexDigit(line[pos + 1]) >= 0 &&
               HexDigit(line[pos + 2]) >= 0) {
      out += char(HexDigit(line[pos + 1]) * 16 + HexDigit(line[pos + 2]));
      pos += 2;
    } else {
      return false;
    }
  }
  return false;
}

void AppendKey(std::string& out, const HiveKey& key, const std::string& path) {
  if (!path.empty()) {
    out += "key ";
    AppendQuoted(out, path);
    out += '\n';
  }
  for (const HiveValue& v : key.values) {
    out += "value ";
    AppendQuoted(out, v.name);
    out += ' ';
    out += std::to_string(v.type);
    out += ' ';
    AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size()));
    out += '\n';
  }
  for (const auto& sub : key.subkeys) AppendKey(out, *sub, path.empty() ? sub->name : path + "\\" + sub->name);
}

bool ParseType(std::string_view text, DWORD& type) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + uint64_t(c - '0');
  }
  if (n > 0xFFFFFFFFull) return false;
  type = DWORD(n);
  return true;
}

}  // namespace

std::string SerializeHive(const HiveKey& root) {
  std::string out;
  out += kHiveMagic;
  out += ' ';
  out += std::to_string(kHiveVersion);
  out += '\n';
  AppendKey(out, root, "");
  out += "end\n";
  return out;
}

std::unique_ptr<HiveKey> ParseHive(std::string_view text) {
  auto root = std::make_unique<HiveKey>();
  HiveKey* current = root.get();
  size_t pos = 0;
  bool first = true;
  std::string field, data;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) return nullptr;  // every line ends with a newline
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (first) {
      if (line != std::string(kHiveMagic) + " " + std::to_string(kHiveVersion)) return nullptr;
      first = false;
    } else if (line == "end") {
      return pos == text.size() ? std::move(root) : nullptr;
    } else if (line.starts_with("key ")) {
      size_t at = 4;
      if (!ReadQuoted(line, at, field) || at != line.size()) return nullptr;
      auto parts = SplitKeyPath(field);
      if (parts.empty() || parts.size() > kMaxKeyDepth) return nullptr;
      HiveKey* parent = root.get();
      for (size_t i = 0; parent && i + 1 < parts.size(); ++i) parent = parent->FindSubkey(parts[i]);
      if (!parent || parent->FindSubkey(parts.back())) return nullptr;
      current = parent->AddSubkey(parts.back());
    } else if (line.starts_with("value ")) {
      size_t at = 6;
      if (!ReadQuoted(line, at, field) || at >= line.size() || line[at] != ' ') return nullptr;
      size_t typeEnd = line.find(' ', ++at);
      DWORD type = 0;
      if (typeEnd == std::string_view::npos || !ParseType(line.substr(at, typeEnd - at), type)) return nullptr;
      at = typeEnd + 1;
      if (!ReadQuoted(line, at, data) || at != line.size()) return nullptr;
      if (current->FindValue(field)) return nullptr;
      current->SetValue(field, type, std::vector<BYTE>(data.begin(), data.end()));
    } else {
      return nullptr;
    }
  }
  return nullptr;  // no "end" line: cut short
}

}  // namespace registry
