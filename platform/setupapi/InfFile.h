// INF files read with bounds: size, line length, sections and entries are limited, a NUL character or an
// unclosed section header refuses the file, and %strkey% tokens take their [Strings] value once. The text is
// UTF-8 (with or without its byte order mark), UTF-16 of either byte order with its mark, or single-byte
// ANSI, whose bytes pass unchanged.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "wintypes.h"

namespace setupapi {

inline constexpr size_t kMaxInfBytes = 1024 * 1024;
inline constexpr size_t kMaxInfLine = 4096;
inline constexpr size_t kMaxInfSections = 1024;
inline constexpr size_t kMaxInfEntries = 65536;

// Names compared as INF files compare them: ASCII letters without regard to case.
bool SameNoCase(const std::string& a, const std::string& b);

struct InfEntry {
  std::string key;                  // empty for a line without "="
  std::vector<std::string> fields;  // the values, split at commas, trimmed and unquoted
};

struct InfSection {
  std::string name;
  std::vector<InfEntry> entries;
};

class InfFile {
 public:
  // kOk, kFileNotFound, kBadFileType (not a regular file) or kInfSyntax.
  DWORD Load(const std::string& path);
  DWORD Parse(const std::string& bytes);
  // Sections and keys are found without regard to case; null when missing.
  const InfSection* Section(const std::string& name) const;
  // The first field of a key in a section, or empty.
  std::string Value(const std::string& section, const std::string& key) const;
  // The file's bytes as read (a stored copy of the INF is this, whatever its encoding).
  const std::string& Text() const { return text_; }

 private:
  using StringTable = std::unordered_map<std::string, std::string>;
  static StringTable StringsOf(const InfSection* strings);
  static std::string Expand(const std::string& value, const StringTable& strings);
  std::vector<InfSection> sections_;
  std::string text_;
};

}  // namespace setupapi
