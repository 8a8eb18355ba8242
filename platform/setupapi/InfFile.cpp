#include "InfFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "Utf8.h"
#include "setupapi.h"

namespace setupapi {

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

namespace {

std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

// Cuts a ";" comment that is not inside quotes.
std::string WithoutComment(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ';' && !quoted) return line.substr(0, i);
  }
  return line;
}

std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (c == ',' && !quoted) {
      fields.push_back(Trim(field));
      field.clear();
      continue;
    }
    field += c;
  }
  fields.push_back(Trim(field));
  return fields;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An INF in UTF-16 with its byte order mark (the form driver packages are usually written in) as UTF-8 in
// *out; false for a text that is not UTF-16 so marked. An odd length, a NUL or a surrogate without its pair
// makes *damaged true.
bool DecodeUtf16Inf(const std::string& text, std::string* out, bool* damaged) {
  const bool little = text.compare(0, 2, "\xFF\xFE") == 0;
  if (!little && text.compare(0, 2, "\xFE\xFF") != 0) return false;
  *damaged = true;
  if (text.size() % 2 != 0) return true;
  auto unit = [&](size_t i) -> char32_t {
    const auto lo = static_cast<unsigned char>(text[little ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(text[little ? i + 1 : i]);
    return char32_t(hi << 8 | lo);
  };
  out->clear();
  out->reserve(text.size());
  for (size_t i = 2; i < text.size(); i += 2) {
    char32_t c = unit(i);
    if (c == 0 || (c >= 0xDC00 && c <= 0xDFFF)) return true;
    if (c >= 0xD800 && c <= 0xDBFF) {
      const char32_t low = i + 3 < text.size() ? unit(i + 2) : 0;
      if (low < 0xDC00 || low > 0xDFFF) return true;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    AppendUtf8(*out, c);
  }
  *damaged = false;
  return true;
}

}  // namespace

// The [Strings] values by lower-case key; of keys named twice the last counts.
InfFile::StringTable InfFile::StringsOf(const InfSection* strings) {
  StringTable table;
  if (strings)
    for (const InfEntry& entry : strings->entries)
      if (!entry.fields.empty()) table[Lower(entry.key)] = entry.fields[0];
  return table;
}

DWORD InfFile::Load(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return kFileNotFound;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kBadFileType;
  }
  if (st.st_size < 0 || size_t(st.st_size) > kMaxInfBytes) {
    ::close(fd);
    return kInfSyntax;
  }
  std::string text(size_t(st.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  text.resize(done);
  return Parse(text);
}

DWORD InfFile::Parse(const std::string& bytes) {
  sections_.clear();
  text_.clear();
  if (bytes.size() > kMaxInfBytes) return kInfSyntax;
  // UTF-16 is read as its UTF-8 form; the file's own bytes are what Text() keeps.
  std::string decoded;
  bool damaged = false;
  const bool utf16 = DecodeUtf16Inf(bytes, &decoded, &damaged);
  if (damaged) return kInfSyntax;
  const std::string& text = utf16 ? decoded : bytes;
  if (text.find('\0') != std::string::npos) return kInfSyntax;
  size_t entries = 0;
  size_t at = 0;
  // A UTF-8 byte order mark is allowed at the start.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end - at > kMaxInfLine) return kInfSyntax;
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = Trim(WithoutComment(line));
    if (line.empty()) continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos || close == 1 || Trim(line.substr(close + 1)) != "") return kInfSyntax;
      if (sections_.size() >= kMaxInfSections) return kInfSyntax;
      sections_.push_back({Trim(line.substr(1, close - 1)), {}});
      continue;
    }
    if (sections_.empty()) return kInfSyntax;  // an entry before any section
    if (++entries > kMaxInfEntries) return kInfSyntax;
    InfEntry entry;
    size_t eq = std::string::npos;
    for (size_t i = 0, quoted = 0; i < line.size() && eq == std::string::npos; ++i) {
      if (line[i] == '"') quoted ^= 1;
      if (line[i] == '=' && !quoted) eq = i;
    }
    if (eq != std::string::npos) {
      entry.key = SplitFields(line.substr(0, eq)).front();
      entry.fields = SplitFields(line.substr(eq + 1));
    } else {
      entry.fields = SplitFields(line);
    }
    sections_.back().entries.push_back(std::move(entry));
  }
  const StringTable strings = StringsOf(Section("Strings"));
  for (InfSection& section : sections_) {
    if (SameNoCase(section.name, "Strings")) continue;
    for (InfEntry& entry : section.entries) {
      entry.key = Expand(entry.key, strings);
      for (std::string& field : entry.fields) field = Expand(field, strings);
    }
  }
  text_ = bytes;
  return kOk;
}

const InfSection* InfFile::Section(const std::string& name) const {
  for (const InfSection& section : sections_)
    if (SameNoCase(section.name, name)) return &section;
  return nullptr;
}

std::string InfFile::Value(const std::string& section, const std::string& key) const {
  const InfSection* s = Section(section);
  if (!s) return {};
  for (const InfEntry& entry : s->entries)
    if (SameNoCase(entry.key, key) && !entry.fields.empty()) return entry.fields[0];
  return {};
}

std::string InfFile::Expand(const std::string& value, const StringTable& strings) {
  if (value.find('%') == std::string::npos) return value;
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    size_t close = value[i] == '%' ? value.find('%', i + 1) : std::string::npos;
    if (close == std::string::npos) {
      out += value[i];
      continue;
    }
    const std::string token = value.substr(i + 1, close - i - 1);
    const auto found = token.empty() ? strings.end() : strings.find(Lower(token));
    // Once: a value that holds tokens itself is not expanded again.
    out += found != strings.end() ? found->second : token.empty() ? "%" : "%" + token + "%";
    i = close;
  }
  return out;
}

}  // namespace setupapi
