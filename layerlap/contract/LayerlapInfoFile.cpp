#include "LayerlapInfoFile.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "LayerlapLabels.h"

namespace {

void Line(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append("=").append(value).append("\r\n");
}

std::string Number(uint64_t v) { return std::to_string(v); }

// The key that marks a section whose names are escaped: written only where a name needs it, so files of
// plain names read as before, and files written before it (without the key) keep their raw values.
constexpr const char* kEscapedKey = "Escaped";

bool IsBlankOrQuote(char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; }

// A name that the INI text would not give back as it is: control characters (a line break splits the keys),
// or blanks and quotes at its ends (trimmed and taken off by the reader).
bool NeedsEscape(std::string_view name) {
  if (!name.empty() && (IsBlankOrQuote(name.front()) || IsBlankOrQuote(name.back()))) return true;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// Control characters, '%' and blanks or quotes at the ends as "%XX".
std::string Escape(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool end = i == 0 || i + 1 == name.size();
    if (c < 0x20 || c == 0x7F || c == '%' || (end && IsBlankOrQuote(char(c)))) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", c);
      out += code;
    } else {
      out += char(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The name again; a '%' not followed by two hexadecimal digits stays as it stands.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];
      continue;
    }
    out += char(high * 16 + low);
    i += 2;
  }
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

constexpr std::string_view kLayoutSection = "DiscLayout";

// A section header: '[' at the line's very start and a ']' after it.
bool IsSectionHeader(std::string_view line) {
  return !line.empty() && line.front() == '[' && line.find(']') != std::string_view::npos;
}

std::string_view SectionName(std::string_view header) { return Trim(header.substr(1, header.find(']') - 1)); }

// The lines of the INI part of the text: up to the section that names the layout ([DiscLayout], whose
// header ends it) or the layout block (a line that begins with ':'), whichever comes first. Lines keep
// what they begin with: only a '[' at a line's start opens a section, as only the writer's own lines have.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.size() > kMaxLayerlapInfoRead) text = text.substr(0, kMaxLayerlapInfoRead);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == ':') break;  // the layout block
    if (IsSectionHeader(line) && EqualNoCase(SectionName(line), kLayoutSection)) break;
    lines.push_back(line);
  }
  return lines;
}

// The first value of key in the first section of that name, cut to max characters; found false when missing.
std::string Value(const std::vector<std::string_view>& lines, std::string_view section, std::string_view key,
                  bool* found = nullptr, size_t max = kMaxLayerlapValue) {
  bool in = false, seen = false;
  for (std::string_view raw : lines) {
    if (IsSectionHeader(raw)) {
      if (seen && in) break;
      in = !seen && EqualNoCase(SectionName(raw), section);
      if (in) seen = true;
      continue;
    }
    const std::string_view line = Trim(raw);
    if (!in || line.empty() || line.front() == ';') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || !EqualNoCase(Trim(line.substr(0, eq)), key)) continue;
    std::string_view v = Trim(line.substr(eq + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    if (found) *found = true;
    return std::string(v.substr(0, max));
  }
  if (found) *found = false;
  return std::string();
}

// Decimal digits only, no overflow; 0 otherwise (and ok false).
uint64_t Strict(std::string_view s, bool& ok) {
  if (s.empty() || s.size() > 19) {
    ok = false;
    return 0;
  }
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') {
      ok = false;
      return 0;
    }
    v = v * 10 + uint64_t(c - '0');
  }
  return v;
}

unsigned Small(std::string_view s) {
  bool ok = true;
  const uint64_t v = Strict(s, ok);
  return ok && v <= 1000 ? unsigned(v) : 0;
}

LayerlapChunkInfo ReadChunk(const std::vector<std::string_view>& lines, const char* section) {
  LayerlapChunkInfo c;
  const bool escaped = Value(lines, section, kEscapedKey) == "1";
  const auto name = [&](const char* key) {
    if (!escaped) return Value(lines, section, key);
    return Unescape(Value(lines, section, key, nullptr, 3 * kMaxLayerlapValue)).substr(0, kMaxLayerlapValue);
  };
  c.fileName = name("FileName");
  c.filePath = name("FilePath");
  c.cdFile = name("CDFile");
  c.cdPath = name("CDPath");
  bool ok = true;
  c.size = Strict(Value(lines, section, "Size"), ok);
  bool chunkOk = true;
  c.chunkSize = Strict(Value(lines, section, "ChunkSize"), chunkOk);
  if (!ok) c.size = 0;
  if (!chunkOk) c.chunkSize = 0;
  c.part = Small(Value(lines, section, "Part"));
  const std::string extents = Value(lines, section, "Extents");
  const size_t comma = extents.find(',');
  if (comma != std::string::npos) {
    c.firstDisc = Small(Trim(std::string_view(extents).substr(0, comma)));
    c.lastDisc = Small(Trim(std::string_view(extents).substr(comma + 1)));
  }
  c.nextVolume = Value(lines, section, "NextVolume");
  c.firstVolume = Value(lines, section, "FirstVolume");
  return c;
}

}  // namespace

std::string ComposeLayerlapInfo(const LayerlapInfo& info) {
  std::string out = "[LayerlapInfo]\r\n";
  Line(out, "VolumeLabel", info.volumeLabel);
  Line(out, "Disc", Number(info.disc));
  Line(out, "Disc Count", Number(info.discCount));
  int n = 0;
  for (const LayerlapChunkInfo& c : info.chunks) {
    out += "[Split File " + std::to_string(++n) + "]\r\n";
    const bool escaped = NeedsEscape(c.fileName) || NeedsEscape(c.filePath) || NeedsEscape(c.cdFile) ||
                         NeedsEscape(c.cdPath);
    const auto name = [escaped](const std::string& text) { return escaped ? Escape(text) : text; };
    if (escaped) Line(out, kEscapedKey, "1");
    Line(out, "FileName", name(c.fileName));
    Line(out, "FilePath", name(c.filePath));
    Line(out, "CDFile", name(c.cdFile));
    Line(out, "CDPath", name(c.cdPath));
    Line(out, "Size", Number(c.size));
    Line(out, "ChunkSize", Number(c.chunkSize));
    Line(out, "Part", Number(c.part));
    Line(out, "Extents", Number(c.firstDisc) + "," + Number(c.lastDisc));
    if (!c.nextVolume.empty()) Line(out, "NextVolume", c.nextVolume);
    Line(out, "FirstVolume", c.firstVolume);
  }
  out += "[" + std::string(kLayoutSection) + "]\r\n";
  Line(out, "Layout", "embedded");
  return out;
}

LayerlapInfo ParseLayerlapInfo(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  LayerlapInfo info;
  info.volumeLabel = Value(lines, "LayerlapInfo", "VolumeLabel");
  info.disc = Small(Value(lines, "LayerlapInfo", "Disc"));
  info.discCount = Small(Value(lines, "LayerlapInfo", "Disc Count"));
  for (const char* section : {"Split File 1", "Split File 2"}) {
    if (Value(lines, section, "FileName").empty()) break;
    info.chunks.push_back(ReadChunk(lines, section));
  }
  return info;
}

bool IsSafeLayerlapName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxLayerlapValue) return false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

bool IsLayerlapFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= kMaxLayerlapValue &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

namespace {

// The length of at most max bytes of the UTF-8 text that cuts no character in half.
size_t WholeCharacters(std::string_view text, size_t max) {
  if (text.size() <= max) return text.size();
  while (max > 0 && (static_cast<unsigned char>(text[max]) & 0xC0) == 0x80) --max;
  return max;
}

}  // namespace

std::string LayerlapFileNameOf(std::string_view sourceName) {
  std::string name(sourceName.substr(0, WholeCharacters(sourceName, kMaxLayerlapValue)));
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  if (name.empty() || name == "." || name == "..") name.append("_");
  return name;
}

std::string ProposedLayerlapFileName(std::string_view fileName) {
  constexpr size_t kMaxHostName = 255;  // bytes of one name on the file systems of Linux
  std::string name(fileName.substr(0, WholeCharacters(fileName, kMaxHostName)));
  for (char& c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name.append("_");
  return name;
}

bool SplitLayerlapPath(std::string_view cdPath, std::vector<std::string>& out) {
  out.clear();
  if (!cdPath.empty() && (cdPath.front() == '\\' || cdPath.front() == '/')) return false;
  while (!cdPath.empty()) {
    const size_t sep = cdPath.find_first_of("\\/");
    std::string_view part = cdPath.substr(0, sep);
    cdPath = sep == std::string_view::npos ? std::string_view() : cdPath.substr(sep + 1);
    if (part.empty() && cdPath.empty()) break;  // one trailing separator
    if (!IsSafeLayerlapName(part)) return false;
    out.emplace_back(part);
  }
  return out.size() <= 64;
}

const char* CheckLayerlapChunk(const LayerlapChunkInfo& c) {
  std::vector<std::string> parts;
  if (!IsLayerlapFileName(c.fileName)) return "FileName is not a plain name";
  if (!IsSafeLayerlapName(c.cdFile)) return "CDFile is not a plain name";
  if (!SplitLayerlapPath(c.cdPath, parts)) return "CDPath leaves the disc's folders";
  if (c.firstVolume.empty()) return "FirstVolume is missing";
  if (c.firstDisc < 1 || c.lastDisc < c.firstDisc || c.lastDisc > unsigned(kMaxLayerlapDiscs))
    return "Extents are out of range";
  if (c.part < 1 || c.firstDisc + c.part - 1 > c.lastDisc) return "Part lies outside the Extents";
  if (c.chunkSize == 0 || c.chunkSize > kMaxLayerlapChunk || c.chunkSize > c.size) return "ChunkSize is out of range";
  if (c.size > uint64_t(c.lastDisc - c.firstDisc + 1) * kMaxLayerlapChunk) return "Size exceeds what the parts can hold";
  return nullptr;
}
