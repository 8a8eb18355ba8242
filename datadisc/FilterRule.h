// Filter rules of a folder: which files below it go onto the disc. A rule selects files by name,
// attribute, date or size and takes them (INCLUDE) or leaves them out (EXCLUDE), for its own folder only
// (LOCAL) or for every folder below as well (GLOBAL).
#pragma once

#include "FsDate.h"
#include "wintypes.h"

class CFsEntry;

enum : int { FILTER_NAME = 0, FILTER_ATTRIBUTE = 1, FILTER_DATE = 2, FILTER_SIZE = 3 };
// NAME operators.
enum : int { FILTER_MATCHES = 0, FILTER_CONTAINS = 1, FILTER_BEGINS = 2, FILTER_ENDS = 3 };
// DATE and SIZE operators.
enum : int { FILTER_LESS = 0, FILTER_EQUAL = 1, FILTER_GREATER = 2 };

// The source attribute bit of each ATTRIBUTE operator (Archive, Read-Only, Hidden, System, Compressed,
// Temporary).
inline constexpr DWORD kFilterAttributeBits[6] = {0x20, 0x01, 0x02, 0x04, 0x800, 0x100};

class CFilterRule {
 public:
  // NAME, LOCAL, EXCLUDE, operator 0, nothing else set.
  CFilterRule() = default;
  CFilterRule(const CFilterRule& o);
  CFilterRule& operator=(const CFilterRule&) = delete;
  // NAME: the pattern (kept in capitals).
  CFilterRule(int kind, BOOL local, BOOL include, int op, const char* pattern);
  // DATE: the day.
  CFilterRule(int kind, BOOL local, BOOL include, int op, const FsDateTime& date);
  // SIZE: bytes; ATTRIBUTE: the mask is taken from the operator.
  CFilterRule(int kind, BOOL local, BOOL include, int op, ULONGLONG size);
  virtual ~CFilterRule() = default;

  // 0 no match, 1 matched and INCLUDE, 2 matched and EXCLUDE (0 for a null entry).
  int Match(const CFsEntry* entry) const;
  // The FILTER line of the project script (scriptForm) or the display text of the Filter dialog.
  void GetText(CString& out, BOOL scriptForm) const;

  int m_kind = FILTER_NAME;
  BOOL m_local = TRUE;
  BOOL m_include = FALSE;
  int m_operator = 0;
  CString m_pattern;      // NAME, in capitals
  ULONGLONG m_size = 0;   // SIZE, bytes (64-bit)
  DWORD m_attribute = 0;  // ATTRIBUTE, the source attribute bit
  FsDateTime m_date;      // DATE, the day
  CFilterRule* m_next = nullptr;
};

// Reading of FILTER values as the script gives them. An attribute name in the program's language or in
// English ("Archive", "Read-Only", "Hidden", "System", "Compressed", "Temporary"), ignoring case: its index
// 0-5, else -1.
int ParseFilterAttribute(const CString& token);
// A date in the user's date format or as YYYY-MM-DD: TRUE and the day.
BOOL ParseFilterDate(const CString& token, FsDateTime& out);
// The date as the script and the dialog show it (the user's date format).
CString FormatFilterDate(const FsDateTime& date);
