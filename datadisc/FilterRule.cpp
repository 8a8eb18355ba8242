/*
 * Decides which files go onto the disc and converts filter rules to text and back. PassesFilters
 * climbs from a file's folder through its parents, asks Match about the rules that apply there,
 * and lets a matching EXCLUDE rule win over INCLUDE rules. GetText writes a rule as a script line
 * or as dialog text, while ParseFilterAttribute and ParseFilterDate read the values of such lines.
 * Name patterns are put in capitals when a rule is made, because Match compares them with a
 * capitalised name.
 */
#include "FilterRule.h"

#include <cstdio>

#include "DatadiscTextIds.h"
#include "FsEntry.h"
#include "FsSort.h"
#include "LocaleDateTime.h"
#include "PathStrings.h"
#include "ResStrings.h"

namespace {

const char* const kNameTokens[4] = {"=", "~", "^", "$"};
// These tokens bring their own trailing blank; the name tokens do not, since GetText puts a blank
// before the opening quote.
const char* const kCompareTokens[3] = {"< ", "= ", "> "};

// An operator out of range becomes 0 instead of the nearest limit, so Clamp(7, 5) gives 0. This
// keeps table indexes and computed string ids within their ranges.
int Clamp(int op, int max) { return op >= 0 && op <= max ? op : 0; }

}  // namespace

// m_next is left out on purpose of the list: the copy starts with a null m_next and belongs to no
// chain until the caller links it.
CFilterRule::CFilterRule(const CFilterRule& o)
    : m_kind(o.m_kind),
      m_local(o.m_local),
      m_include(o.m_include),
      m_operator(o.m_operator),
      m_pattern(o.m_pattern),
      m_size(o.m_size),
      m_attribute(o.m_attribute),
      m_date(o.m_date) {}

// A null pattern is taken as an empty one.
CFilterRule::CFilterRule(int kind, BOOL local, BOOL include, int op, const char* pattern)
    : m_kind(kind), m_local(local), m_include(include), m_operator(op), m_pattern(UpperAnsi(pattern ? pattern : "")) {}

CFilterRule::CFilterRule(int kind, BOOL local, BOOL include, int op, const FsDateTime& date)
    : m_kind(kind), m_local(local), m_include(include), m_operator(op), m_date(date) {
  m_date.hour = m_date.minute = m_date.second = 0;
}

CFilterRule::CFilterRule(int kind, BOOL local, BOOL include, int op, ULONGLONG size)
    : m_kind(kind), m_local(local), m_include(include), m_operator(op), m_size(size) {
  // For ATTRIBUTE the operator picks the mask: 1 gives 0x01 (Read-Only). A SIZE rule keeps a mask
  // of 0.
  if (kind == FILTER_ATTRIBUTE) m_attribute = kFilterAttributeBits[Clamp(op, 5)];
}

int CFilterRule::Match(const CFsEntry* entry) const {
  if (!entry) return 0;
  bool hit = false;
  switch (m_kind) {
    case FILTER_NAME: {
      CString name = UpperAnsi(entry->GetJolietName());
      if (name.size() > 255) {
        // The name is cut to at most 255 bytes without splitting a UTF-8 character: the cut moves
        // back while it would fall on a continuation byte. If a two-byte character fills bytes 254
        // and 255, the length becomes 254 and the whole character goes.
        size_t len = 255;
        while (len > 0 && (static_cast<unsigned char>(name[len]) & 0xC0) == 0x80) --len;
        name.resize(len);
      }
      switch (m_operator) {
        case FILTER_CONTAINS: hit = name.find(m_pattern) != CString::npos; break;
        // A name shorter than the pattern compares as unequal here, so no length check is needed;
        // an empty pattern matches every name.
        case FILTER_BEGINS: hit = name.compare(0, m_pattern.size(), m_pattern) == 0; break;
        case FILTER_ENDS:
          // The length is tested first because the unsigned subtraction would wrap round for a
          // name shorter than the pattern.
          hit = name.size() >= m_pattern.size() &&
                name.compare(name.size() - m_pattern.size(), m_pattern.size(), m_pattern) == 0;
          break;
        // An unknown operator is treated like FILTER_MATCHES, a wildcard comparison.
        default: hit = MatchWildcard(name, m_pattern, 0, 0) != 0; break;
      }
      break;
    }
    case FILTER_ATTRIBUTE: hit = (entry->GetSourceAttributes() & m_attribute) != 0; break;
    case FILTER_DATE: {
      FsDateTime d;
      // An entry without a valid date matches no DATE rule, whether the rule includes or excludes.
      if (!entry->GetSourceDate(d) || !d.valid) break;
      // Both dates become day numbers, so the time of day plays no part in the comparison.
      long long day = DaysFromCivil(d.year, d.month, d.day);
      long long ruleDay = DaysFromCivil(m_date.year, m_date.month, m_date.day);
      hit = m_operator == FILTER_LESS ? day < ruleDay : m_operator == FILTER_GREATER ? day > ruleDay : day == ruleDay;
      break;
    }
    case FILTER_SIZE: {
      ULONGLONG size = entry->GetSize64();
      hit = m_operator == FILTER_LESS ? size < m_size : m_operator == FILTER_GREATER ? size > m_size : size == m_size;
      break;
    }
    default: break;
  }
  if (!hit) return 0;
  return m_include ? 1 : 2;
}

void CFilterRule::GetText(CString& out, BOOL scriptForm) const {
  if (scriptForm) {
    out = "FILTER ";
    out += m_local ? "LOCAL " : "GLOBAL ";
    out += m_include ? "INCLUDE " : "EXCLUDE ";
    switch (m_kind) {
      case FILTER_NAME: {
        out += "NAME ";
        out += kNameTokens[Clamp(m_operator, 3)];
        out += " \"";
        // A quote inside the pattern is doubled so that it does not end the quoted text: A"B is
        // written as "A""B".
        for (char c : m_pattern) {
          if (c == '"') out += '"';
          out += c;
        }
        out += '"';
        break;
      }
      case FILTER_ATTRIBUTE:
        out += "ATTRIBUTE ";
        // The name is written in the program's language; ParseFilterAttribute accepts that
        // language and English.
        out += LoadResString(kIdsAttributeBase + UINT(Clamp(m_operator, 5)));
        break;
      case FILTER_DATE:
        out += "DATE ";
        out += kCompareTokens[Clamp(m_operator, 2)];
        out += FormatFilterDate(m_date);
        break;
      case FILTER_SIZE:
        out += "SIZE ";
        out += kCompareTokens[Clamp(m_operator, 2)];
        out += std::to_string(m_size) + " ";
        break;
      default: break;
    }
    out += '\n';
    return;
  }
  out = LoadResString(m_local ? kIdsFilterLocal : kIdsFilterGlobal);
  out += LoadResString(m_include ? kIdsFilterInclude : kIdsFilterExclude);
  switch (m_kind) {
    case FILTER_NAME:
      out += LoadResString(kIdsFilterName);
      out += LoadResString(kIdsFilterNameOps + UINT(Clamp(m_operator, 3)));
      out += " \"" + m_pattern + "\"";
      break;
    case FILTER_ATTRIBUTE:
      out += LoadResString(kIdsFilterAttribute);
      out += " \"" + LoadResString(kIdsAttributeBase + UINT(Clamp(m_operator, 5))) + "\"";
      break;
    case FILTER_DATE:
      out += LoadResString(kIdsFilterDate);
      out += LoadResString(kIdsFilterDateOps + UINT(Clamp(m_operator, 2)));
      out += FormatFilterDate(m_date);
      break;
    case FILTER_SIZE: {
      out += LoadResString(kIdsFilterSize);
      out += LoadResString(kIdsFilterSizeOps + UINT(Clamp(m_operator, 2)));
      CString bytes = LoadResString(kIdsFilterBytes);
      // The number replaces the placeholder as text, not through printf, so a 64-bit size does not
      // depend on the width of long. A text without the placeholder is shown as it is.
      size_t at = bytes.find("%lu");
      if (at != CString::npos) bytes.replace(at, 3, std::to_string(m_size));
      out += bytes;
      break;
    }
    default: break;
  }
}

BOOL PassesFilters(const CFsDirEntry* folder, const CFsEntry* file) {
  if (!file) return 0;
  if (file->TestFlags(FSE_EXTERNAL | FSE_GENERATED | FSE_SPECIAL)) return 1;
  int counted = 0;
  bool anyInclude = false, includeHit = false;
  for (const CFsDirEntry* d = folder; d; d = d->GetParent()) {
    for (const CFilterRule* r = d->GetFilterRules(); r; r = r->m_next) {
      // A LOCAL rule of a parent folder is skipped before it is counted, so it cannot turn on the
      // demand for an INCLUDE match either.
      if (d != folder && r->m_local) continue;
      ++counted;
      if (r->m_include) anyInclude = true;
      int m = r->Match(file);
      if (m == 2) return 0;
      if (m == 1) includeHit = true;
    }
  }
  return (counted == 0 || !anyInclude || includeHit) ? 1 : 0;
}

// The index returned is the operator of an ATTRIBUTE rule, so the order of the string ids must
// stay that of kFilterAttributeBits.
int ParseFilterAttribute(const CString& token) {
  for (int i = 0; i < 6; ++i) {
    const UINT id = kIdsAttributeBase + UINT(i);
    if (CompareFsNames(token, LoadResString(id)) == 0 || CompareFsNames(token, LoadResStringIn("en", id)) == 0)
      return i;
  }
  return -1;
}

CString FormatFilterDate(const FsDateTime& date) {
  COleDateTime d(date.year, date.month, date.day, 0, 0, 0);
  CString out;
  FormatLocaleDate(&d, out);
  return out;
}

BOOL ParseFilterDate(const CString& token, FsDateTime& out) {
  int day = 0, month = 0, year = 0;
  bool ok = ParseLocaleDate(token, &day, &month, &year) != 0;
  if (!ok) {
    char tail = 0;
    // The extra %c catches text after the day: "2024-05-06" converts three values and is accepted,
    // "2024-05-06x" converts four and is refused.
    ok = std::sscanf(token.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) == 3;
  }
  // Days that do not exist, such as 30 February, are refused here; out is written only after this
  // check.
  if (!ok || COleDateTime(year, month, day, 0, 0, 0).IsValid() == false) return FALSE;
  out = FsDateTime{};
  out.year = year;
  out.month = month;
  out.day = day;
  out.valid = true;
  return TRUE;
}
