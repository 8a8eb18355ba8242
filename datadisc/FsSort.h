// Ordering of tree entries for the file-system editor's file list and for the folders' sorted walks.
// Names are compared with one fixed collation: code points after a fixed case folding (ASCII, Latin-1,
// Latin Extended-A), independent of the locale, so that names differing only in case compare equal.
#pragma once

#include "FsEntry.h"
#include "wintypes.h"

// Column codes of the editor's file list.
enum : int { FSCOL_NAME = 0, FSCOL_SIZE = 1, FSCOL_ATTR = 2, FSCOL_TYPE = 3, FSCOL_DATE = 4, FSCOL_ORIGIN = 5 };
// Sort key bits: reversed direction, Joliet names; bits 0-29 the column.
inline constexpr DWORD kFsSortReversed = 0x80000000u;
inline constexpr DWORD kFsSortJoliet = 0x40000000u;

// <0: entry 1 goes before entry 2, >0: after, 0: equal. A null entry or a column other than 0, 1, 3, 4, 5
// answers 0. Size and date put the larger and the later entry first in the normal direction.
int CompareFsEntries(const CFsEntry* e1, const CFsEntry* e2, DWORD sortKey);
// The fixed collation of two UTF-8 names.
int CompareFsNames(const CString& a, const CString& b);

// The file list's sort column and direction as the editor has them (column 0, ascending until set).
void SetFsFileSortOrder(int column, BOOL ascending);
void GetFsFileSortOrder(int& column, BOOL& ascending);
