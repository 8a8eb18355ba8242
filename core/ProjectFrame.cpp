#include "ProjectFrame.h"

#include <strings.h>

#include <cstdio>

#include "IniDocument.h"
#include "IniEncoding.h"
#include "IniFileIO.h"
#include "IniLines.h"

namespace {

constexpr const char* kSectionName = "Tessaro Project";

std::string LowerFrameText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

size_t CutLength(const std::string& text, size_t max) {
  if (text.size() <= max) return text.size();
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Keys the open reads: the frame's own and "job<n>" within the bound.
bool Wanted(const std::string& name) {
  static const char* const kKeys[] = {"config", "description", "upcean", "plugin", "original plugin", "image folder"};
  for (const char* k : kKeys)
    if (name == k) return true;
  if (name.size() < 4 || name.size() > 7 || name.compare(0, 3, "job") != 0 || name[3] == '0') return false;
  int n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    n = n * 10 + (name[i] - '0');
  }
  return n >= 1 && n <= kMaxJobLines + 1;
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A line as a message names it: one line, its first 80 bytes.
std::string ShownLine(std::string_view line) {
  constexpr size_t kShownBytes = 80;
  std::string shown(line);
  for (char& c : shown)
    if (IsControl(c)) c = ' ';
  if (shown.size() <= kShownBytes) return shown;
  shown.resize(CutLength(shown, kShownBytes));
  return shown + "...";
}

}  // namespace

CString ProjectFrame::Value(const char* key, size_t maxBytes) const {
  auto it = values.find(LowerFrameText(key ? key : ""));
  if (it == values.end()) return CString();
  std::string value = Unquote(it->second);
  value.resize(CutLength(value, maxBytes));
  return value;
}

CString ProjectFrame::JobLine(int n) const {
  char key[16];
  std::snprintf(key, sizeof key, "Job%d", n);
  return Value(key);
}

RegularFileStatus ReadProjectFrame(const char* path, ProjectFrame& frame) {
  frame = ProjectFrame();
  std::string bytes;
  RegularFileStatus status = ReadRegularFile(path, ini::kMaxIniBytes, bytes);
  if (status == RegularFileStatus::kTooLarge) {
    // As the settings layer reads it: up to the last whole line within the bound.
    bytes.resize(ini::WholeLinesLength(bytes));
    status = RegularFileStatus::kOk;
  }
  if (status != RegularFileStatus::kOk) return status;
  const std::string_view text = ini::SkipUtf8Bom(bytes);
  frame.empty = text.empty();
  size_t firstEnd = 0;
  std::string_view first = text.empty() ? text : ini::NextLine(text, firstEnd).text;
  while (!first.empty() && (first.back() == ' ' || first.back() == '\t')) first.remove_suffix(1);
  const std::string wanted = std::string("[") + kSectionName + "]";
  frame.beginsWithSection = first.size() == wanted.size() &&
                            strncasecmp(first.data(), wanted.data(), wanted.size()) == 0;

  // One pass: the keys of the first section of the name; the scan ends at the section after it.
  bool inSection = false;
  bool seen = false;
  size_t number = 0;
  for (size_t pos = 0; pos < text.size();) {
    const std::string_view line = ini::NextLine(text, pos).text;
    ++number;
    ini::LineInfo info = ini::Classify(line);
    if (info.kind == ini::LineKind::Section) {
      if (seen) break;
      inSection = ini::NamesEqual(info.name, kSectionName);
      seen = inSection;
      continue;
    }
    if (!inSection) continue;
    if (info.kind == ini::LineKind::Other && !ini::Trim(line).empty())
      frame.unreadLines.push_back(std::to_string(number) + ": " + ShownLine(line));
    if (info.kind != ini::LineKind::Key) continue;
    std::string name = LowerFrameText(info.name);
    if (Wanted(name)) frame.values.emplace(std::move(name), std::move(info.value));
  }
  return RegularFileStatus::kOk;
}

CString ProjectFileHead() { return CString("[") + kSectionName + "]\r\n" + ini::kUtf8MarkLine + "\r\n"; }

bool IsOneLine(const CString& text) {
  for (char c : text)
    if (IsControl(c)) return false;
  return true;
}

CString OneLineText(const CString& text) {
  CString out = text;
  for (char& c : out)
    if (IsControl(c)) c = ' ';
  return out;
}

CString FrameValue(const CString& text, size_t maxBytes, CString* readBack) {
  CString value = OneLineText(text);
  value.resize(CutLength(value, maxBytes));
  if (readBack) *readBack = value;
  if (value.empty()) return value;
  const auto atEnd = [](char c) { return c == ' ' || c == '"' || c == '\''; };
  return atEnd(value.front()) || atEnd(value.back()) ? "\"" + value + "\"" : value;
}
