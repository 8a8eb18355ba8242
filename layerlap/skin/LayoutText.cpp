/*
 * Looks up values in INI-style layout files and converts them to strings, integers, coordinates
 * and colours. The first lookup for a path reads and parses the file into lower-cased sections and
 * keys; later ones use the cached result until ForgetLayoutTexts clears it. Lookups go through
 * Find, which holds one mutex while it loads and searches and returns a copy, so callers hold no
 * reference into the cache. A file that cannot be read is cached as one without sections, and its
 * lookups end in the defaults.
 */
#include "LayoutText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kMaxLayoutBytes = 64 * 1024;
constexpr size_t kMaxLine = 259;

struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Keeps sections and keys in file order, duplicates included, because Find relies on that order to
// take the first match. Lines without '=' and keys ahead of the first section are dropped.
std::vector<Section> Parse(const std::string& text) {
  std::vector<Section> sections;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    // An overlong line is cut before trimming; its tail is lost, not read as a new line, since the
    // next search starts after the real line end.
    std::string line = Trim(text.substr(at, std::min(end - at, kMaxLine)));
    at = end + 1;
    if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // "[Main]" has its bracket at 5, so 4 characters are taken; without a closing bracket the
      // rest of the line is the name.
      sections.push_back({Lower(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1))), {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || sections.empty()) continue;
    sections.back().keys.emplace_back(Lower(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1)));
  }
  return sections;
}

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::vector<Section>>& Cache() {
  static std::map<std::string, std::vector<Section>> cache;
  return cache;
}

// The caller must hold CacheMutex for as long as it uses the returned reference, since clearing
// the cache destroys the sections.
const std::vector<Section>& Load(const std::string& layout) {
  auto& cache = Cache();
  auto it = cache.find(layout);
  if (it != cache.end()) return it->second;
  std::string text;
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the S_ISREG test then
  // leaves such a file unread.
  const int fd = ::open(layout.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    text.resize(std::min<size_t>(size_t(st.st_size), kMaxLayoutBytes));
    const ssize_t n = ::read(fd, text.data(), text.size());
    text.resize(n > 0 ? size_t(n) : 0);
  }
  if (fd >= 0) ::close(fd);
  return cache.emplace(layout, Parse(text)).first->second;
}

// The value of the first matching key of the first matching section; found false when missing.
std::string Find(const std::string& section, const std::string& key, const std::string& layout, bool& found) {
  std::lock_guard<std::mutex> lock(CacheMutex());
  found = false;
  const std::string s = Lower(section), k = Lower(key);
  for (const Section& sec : Load(layout)) {
    if (sec.name != s) continue;
    for (const auto& [name, value] : sec.keys)
      if (name == k) {
        found = true;
        return value;
      }
    // A later section of the same name is not searched, even when the first one lacks the key.
    break;
  }
  return std::string();
}

// The leading decimal number of a text (as atoi reads it), held to the range of int.
int ToInt(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Reads the comma-separated parts into out (missing or empty parts leave the values).
void ReadParts(const std::string& value, int* out[], size_t count) {
  // With four outputs, "10,,30" sets the first to 10 and the third to 30; the second and fourth
  // keep what the caller put there.
  size_t at = 0;
  for (size_t i = 0; i < count && at <= value.size(); ++i) {
    size_t comma = value.find(',', at);
    if (comma == std::string::npos) comma = value.size();
    const std::string part = Trim(value.substr(at, std::min<size_t>(comma - at, 11)));
    if (!part.empty()) *out[i] = ToInt(part);
    at = comma + 1;
  }
}

}  // namespace

std::string GetLayoutString(const std::string& section, const std::string& key, const std::string& deflt,
                            const std::string& layout, size_t bufferSize) {
  bool found = false;
  std::string v = Find(section, key, layout, found);
  if (!found) return deflt;
  // bufferSize counts a terminator as a C buffer would: 8 lets 7 characters through, 0 none. The
  // default above is returned uncut.
  return v.substr(0, bufferSize ? bufferSize - 1 : 0);
}

int GetLayoutInt(const std::string& section, const std::string& key, int deflt, const std::string& layout) {
  const std::string v = GetLayoutString(section, key, std::string(), layout, 50);
  return v.empty() ? deflt : ToInt(v);
}

bool GetLayoutPair(const std::string& section, const std::string& key, LayoutPoint& p, const std::string& layout) {
  bool found = false;
  const std::string v = Find(section, key, layout, found);
  int* parts[] = {&p.x, &p.y};
  if (found) ReadParts(v.substr(0, 49), parts, 2);
  return found;
}

bool GetLayoutQuad(const std::string& section, const std::string& key, LayoutRect& r, const std::string& layout) {
  bool found = false;
  const std::string v = Find(section, key, layout, found);
  int* parts[] = {&r.left, &r.top, &r.right, &r.bottom};
  if (found) ReadParts(v.substr(0, 49), parts, 4);
  return found;
}

uint32_t ParseLayoutColor(const std::string& text, uint32_t deflt) {
  std::string v;
  for (char c : text) v += char(std::toupper(static_cast<unsigned char>(c)));
  if (v.empty()) return deflt;
  uint32_t base = 10;
  size_t at = 0;
  if (v.size() >= 2 && v[0] == '0' && v[1] == 'X') {
    base = 16;
    at = 2;
  }
  uint32_t value = 0;
  for (; at < v.size(); ++at) {
    // 'A' is 65, so it becomes 10 and 'F' becomes 15. Characters below '0', such as a sign or a
    // blank, wrap to a huge unsigned number and give the default.
    const uint32_t digit = (v[at] >= '0' && v[at] <= '9') ? uint32_t(v[at] - '0') : uint32_t(uint8_t(v[at])) - 55;
    if (digit >= base) return deflt;
    value = value * base + digit;
  }
  return value;
}

uint32_t GetLayoutColor(const std::string& section, const std::string& key, uint32_t deflt, const std::string& layout) {
  return ParseLayoutColor(GetLayoutString(section, key, std::string(), layout, 50), deflt);
}

void ForgetLayoutTexts() {
  std::lock_guard<std::mutex> lock(CacheMutex());
  Cache().clear();
}
