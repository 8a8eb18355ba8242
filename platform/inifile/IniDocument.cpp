/*
 * Breaks INI text into lines and answers each lookup or edit by classifying the stored lines
 * again, so no parsed values can drift from the text. Key lookups and edits first go through one
 * section search, which uses a prebuilt index when there is one and otherwise walks the lines.
 * That index holds line positions, so an edit must drop it before it searches or moves anything.
 * Serializing joins the byte order mark, line texts and line ends in their stored order.
 */
#include "IniDocument.h"

#include "IniEncoding.h"
#include "IniLines.h"

namespace ini {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
// Bytes outside A-Z pass unchanged, so non-ASCII letters match only in the same case.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

// The result points into the caller's text and is valid only as long as that text is.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// The order of the tests decides: ";a=1" is a comment, not a key, while "[a=1" lacks its bracket,
// falls through and becomes the key "[a".
LineInfo Classify(std::string_view text) {
  LineInfo info;
  std::string_view t = Trim(text);
  if (t.starts_with('[')) {
    // The last bracket closes the name, so "[a]b] x" names the section "a]b" and the tail is
    // ignored.
    size_t close = t.rfind(']');
    if (close != std::string_view::npos) {
      info.kind = LineKind::Section;
      info.name = Trim(t.substr(1, close - 1));
      return info;
    }
  }
  if (t.starts_with(';')) {
    info.kind = LineKind::Comment;
    return info;
  }
  // Only the first '=' splits: "a=b=c" has the value "b=c", and "=x" is a key with an empty name.
  size_t eq = t.find('=');
  if (eq != std::string_view::npos) {
    info.kind = LineKind::Key;
    info.name = Trim(t.substr(0, eq));
    info.value = Trim(t.substr(eq + 1));
  }
  return info;
}

IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument doc;
  const std::string_view text = SkipUtf8Bom(bytes);
  // The size difference is the length of the skipped mark: 3 bytes, or 0 without one.
  doc.bom_ = bytes.substr(0, bytes.size() - text.size());
  bytes = text;
  for (size_t pos = 0; pos < bytes.size();) {
    const TextLine line = NextLine(bytes, pos);
    doc.lines_.push_back(Line{std::string(line.text), std::string(line.eol)});
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out = bom_;
  for (const Line& l : lines_) out += l.text + l.eol;
  return out;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const Line& l : lines_) {
    LineInfo info = Classify(l.text);
    if (info.kind != LineKind::Section) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || NamesEqual(n, info.name);
    if (!seen) names.push_back(info.name);
  }
  return names;
}

size_t IniDocument::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && Classify(lines_[i].text).kind != LineKind::Section) ++i;
  return i;
}

namespace {

// Must fold exactly as NamesEqual does, or indexed and walked lookups would disagree.
std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = Fold(c);
  return folded;
}

}  // namespace

void IniDocument::IndexSections() {
  sections_.clear();
  for (size_t i = 0; i < lines_.size(); ++i) {
    LineInfo info = Classify(lines_[i].text);
    // try_emplace leaves an existing entry alone, so the first of duplicate sections wins, as in
    // the walk.
    if (info.kind == LineKind::Section) sections_.try_emplace(FoldedName(info.name), i, SectionEnd(i));
  }
  indexed_ = true;
}

// end is written only when the section is found; callers must test for -1 first.
long IniDocument::FindSection(std::string_view section, size_t* end) const {
  std::string_view want = Trim(section);
  if (indexed_) {
    auto it = sections_.find(FoldedName(want));
    if (it == sections_.end()) return -1;
    if (end) *end = it->second.second;
    return long(it->second.first);
  }
  for (size_t i = 0; i < lines_.size(); ++i) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind == LineKind::Section && NamesEqual(info.name, want)) {
      if (end) *end = SectionEnd(i);
      return long(i);
    }
  }
  return -1;
}

std::optional<std::vector<std::string>> IniDocument::KeyNames(std::string_view section) const {
  size_t end = 0;
  long header = FindSection(section, &end);
  if (header < 0) return std::nullopt;
  std::vector<std::string> names;
  for (size_t i = size_t(header) + 1; i < end; ++i) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind != LineKind::Key) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || NamesEqual(n, info.name);
    if (!seen) names.push_back(info.name);
  }
  return names;
}

std::vector<std::string> IniDocument::SectionEntries(std::string_view section) const {
  std::vector<std::string> entries;
  size_t end = 0;
  long header = FindSection(section, &end);
  // For a missing section header is -1, so i starts at 0 and the header test stops the loop at
  // once. Duplicate keys are all listed here, unlike in KeyNames.
  for (size_t i = size_t(header + 1); header >= 0 && i < end; ++i) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind == LineKind::Key) entries.push_back(info.name + "=" + info.value);
  }
  return entries;
}

std::optional<std::string> IniDocument::Find(std::string_view section, std::string_view key) const {
  size_t end = 0;
  long header = FindSection(section, &end);
  std::string_view want = Trim(key);
  for (size_t i = size_t(header + 1); header >= 0 && i < end; ++i) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind == LineKind::Key && NamesEqual(info.name, want)) return info.value;
  }
  return std::nullopt;
}

// The first line end found stands for the whole document; one without any gets "\r\n".
std::string IniDocument::NewLineEnd() const {
  for (const Line& l : lines_)
    if (!l.eol.empty()) return l.eol;
  return "\r\n";
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  // The index goes first, since FindSection below would otherwise trust it.
  indexed_ = false;
  sections_.clear();
  std::string_view sec = Trim(section), name = Trim(key);
  std::string_view val = value;
  while (!val.empty() && (val.front() == ' ' || val.front() == '\t')) val.remove_prefix(1);
  std::string eol = NewLineEnd();
  size_t end = 0;
  long header = FindSection(sec, &end);
  if (header < 0) {
    // Without this the new header would join an unterminated last line, as in "a=1[New]".
    if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = eol;
    lines_.push_back(Line{"[" + std::string(sec) + "]", eol});
    lines_.push_back(Line{std::string(name) + "=" + std::string(val), eol});
    return true;
  }
  for (size_t i = size_t(header) + 1; i < end; ++i) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind != LineKind::Key || !NamesEqual(info.name, name)) continue;
    // Keeps the file's spelling of the name but not the blanks around '=': setting 5 on "Width =
    // 5" stores "Width=5" and counts as a change.
    std::string text = info.name + "=" + std::string(val);
    if (lines_[i].text == text) return false;
    lines_[i].text = text;
    return true;
  }
  // A new key goes after the section's last non-blank line.
  size_t at = end;
  while (at > size_t(header) + 1 && Trim(lines_[at - 1].text).empty()) --at;
  // at never drops below header + 1, so this line is at worst the header itself.
  if (lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol;
  lines_.insert(lines_.begin() + long(at), Line{std::string(name) + "=" + std::string(val), eol});
  return true;
}

// Removes every key of that name in the first matching section; otherwise a later duplicate would
// become the value Find returns.
bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  indexed_ = false;
  sections_.clear();
  size_t end = 0;
  long header = FindSection(section, &end);
  if (header < 0) return false;
  std::string_view want = Trim(key);
  bool changed = false;
  for (size_t i = size_t(header) + 1; i < end;) {
    LineInfo info = Classify(lines_[i].text);
    if (info.kind == LineKind::Key && NamesEqual(info.name, want)) {
      lines_.erase(lines_.begin() + long(i));
      // The erase moved the next line to i, so end shrinks and i stays.
      --end;
      changed = true;
    } else {
      ++i;
    }
  }
  return changed;
}

// Deletes duplicate sections too, each with its comments and blank lines up to the next header.
// The search restarts after each erase because positions have shifted; with the index still in use
// it would keep returning stale ones.
bool IniDocument::DeleteSection(std::string_view section) {
  indexed_ = false;
  sections_.clear();
  bool changed = false;
  size_t end = 0;
  for (long header; (header = FindSection(section, &end)) >= 0;) {
    lines_.erase(lines_.begin() + header, lines_.begin() + long(end));
    changed = true;
  }
  return changed;
}

}  // namespace ini
