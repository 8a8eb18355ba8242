// One INI file as its lines, each kept byte for byte with its own line end, so that an edit changes only
// the lines it must. Lookups follow the private-profile rules: names without regard to (ASCII) case and
// trimmed of blanks; the first of duplicate sections or keys wins.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <string_view>
#include <vector>

namespace ini {

struct Line {
  std::string text;  // without the line end
  std::string eol;   // "\r\n", "\n", "\r", or "" for a last line without one
};

enum class LineKind { Section, Key, Comment, Other };

struct LineInfo {
  LineKind kind = LineKind::Other;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value, trimmed, quotes kept
};

LineInfo Classify(std::string_view text);
std::string_view Trim(std::string_view s);
bool NamesEqual(std::string_view a, std::string_view b);

class IniDocument {
 public:
  static IniDocument Parse(std::string_view bytes);
  std::string Serialize() const;

  // Section names in file order, each once.
  std::vector<std::string> SectionNames() const;
  // Key names of the first section of that name, each once; nullopt when there is no such section.
  std::optional<std::vector<std::string>> KeyNames(std::string_view section) const;
  // "key=value" of every key line of the first section of that name.
  std::vector<std::string> SectionEntries(std::string_view section) const;
  // The trimmed value (quotes kept) of the first key of that name in the first such section.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  // Makes later section lookups of this document direct instead of a walk over its lines (for a document
  // that many lookups read); any edit drops the index again.
  void IndexSections();
  // The lines as read (IniIndex reads them once for many lookups).
  const std::vector<Line>& Lines() const { return lines_; }

  // Edits; each returns true when the document changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

 private:
  // Index of the first header of the section, or -1; end is one past its last line.
  long FindSection(std::string_view section, size_t* end) const;
  size_t SectionEnd(size_t header) const;
  std::string NewLineEnd() const;

  std::vector<Line> lines_;
  // The byte order mark an editor put before the first line: not part of it, written back as it was.
  std::string bom_;
  bool indexed_ = false;
  // Folded section name -> the first header of that name and one past its last line.
  std::unordered_map<std::string, std::pair<size_t, size_t>> sections_;
};

}  // namespace ini
