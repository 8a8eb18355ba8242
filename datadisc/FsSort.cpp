/*
 * Puts a folder's files and subfolders in order, with one comparison, CompareFsEntries, behind
 * both sorts. The sort methods pack column, direction and name view into a single key, and the
 * comparison unpacks it and picks the field to compare. Names are fed as code points into one
 * folding loop, so ISO, Joliet and UTF-8 names follow the same rule. A flag on the folder makes a
 * repeated sort do nothing until it is cleared.
 */
#include "FsSort.h"

#include <algorithm>
#include <vector>

#include "DesktopTypeNames.h"

namespace {

int g_sortColumn = FSCOL_NAME;
BOOL g_sortAscending = TRUE;

int Sign(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Compares two code-point sequences after folding.
template <typename NextA, typename NextB>
int CompareFolded(NextA nextA, NextB nextB) {
  for (;;) {
    char32_t a = nextA(), b = nextB();
    // A source gives 0 once its name has ended, so "ab" against "abc" yields 0 - 1 = -1 and the
    // shorter name goes first; ending together means equal.
    if (a == 0 || b == 0) return Sign((long long)(a != 0) - (long long)(b != 0));
    char32_t fa = LowerCodePoint(a), fb = LowerCodePoint(b);
    if (fa != fb) return fa < fb ? -1 : 1;
  }
}

int CompareWide(const char16_t* a, const char16_t* b) {
  size_t i = 0, j = 0;
  return CompareFolded([&] { return char32_t(a[i] ? a[i++] : 0); }, [&] { return char32_t(b[j] ? b[j++] : 0); });
}

int CompareOem(const char* a, const char* b) {
  size_t i = 0, j = 0;
  return CompareFolded([&] { return a[i] ? char32_t(OemToUnicode(BYTE(a[i++]))) : char32_t(0); },
                       [&] { return b[j] ? char32_t(OemToUnicode(BYTE(b[j++]))) : char32_t(0); });
}

// Only A-Z are folded; other bytes compare by unsigned value, so a byte from 0x80 up sorts after
// an ASCII one.
int CompareAsciiNoCase(const CString& a, const CString& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int ca = (unsigned char)a[i], cb = (unsigned char)b[i];
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return Sign((long long)a.size() - (long long)b.size());
}

CString TypeName(const CFsEntry* e) {
  if (e->GetSourceAttributes() & FILE_ATTRIBUTE_DIRECTORY) return DesktopTypeNameOfFolder();
  CString name = e->GetSourceName(FALSE);
  // The last dot decides: a.tar.gz is typed by gz, a name without a dot by an empty extension.
  size_t dot = name.rfind('.');
  return DesktopTypeNameOfExtension(dot == CString::npos ? CString() : name.substr(dot + 1));
}

// A folder has no origin text here, so its key is just a backslash and its name; files of one
// origin are ordered by name.
CString OriginKey(const CFsEntry* e) {
  CString origin;
  if (!e->IsDirectory()) origin = static_cast<const CFsFileEntry*>(e)->GetOriginText();
  return origin + "\\" + e->GetSourceName(FALSE);
}

}  // namespace

int CompareFsNames(const CString& a, const CString& b) {
  size_t i = 0, j = 0;
  return CompareFolded([&] { return i < a.size() ? NextCodePoint(a, i) : char32_t(0); },
                       [&] { return j < b.size() ? NextCodePoint(b, j) : char32_t(0); });
}

int CompareFsEntries(const CFsEntry* e1, const CFsEntry* e2, DWORD sortKey) {
  if (!e1 || !e2) return 0;
  const int column = int(sortKey & 0x3FFFFFFF);
  const bool joliet = (sortKey & kFsSortJoliet) != 0;
  // Reversal swaps the two answers, so equal entries still give 0 in both directions.
  const int before = (sortKey & kFsSortReversed) ? 1 : -1;
  const int after = -before;
  int c = 0;
  switch (column) {
    case FSCOL_NAME:
      c = joliet ? CompareWide(e1->GetJolietNameW(), e2->GetJolietNameW())
                 : CompareOem(e1->GetIsoNameOem(), e2->GetIsoNameOem());
      return c < 0 ? before : c > 0 ? after : 0;
    case FSCOL_SIZE: {
      ULONGLONG s1 = e1->GetLinkedSize64(), s2 = e2->GetLinkedSize64();
      if (s1 == s2) return 0;
      return s1 > s2 ? before : after;
    }
    case FSCOL_TYPE:
      c = CompareAsciiNoCase(TypeName(e1), TypeName(e2));
      return c < 0 ? before : c > 0 ? after : 0;
    case FSCOL_DATE: {
      FsDateTime d1, d2;
      bool v1 = e1->GetDate(d1, TRUE), v2 = e2->GetDate(d2, TRUE);
      // An invalid date counts as earlier than every valid one.
      if (v1 != v2) return v1 ? before : after;
      if (!v1) return 0;
      long long s1 = d1.Serial(), s2 = d2.Serial();
      if (s1 == s2) return 0;
      return s1 > s2 ? before : after;
    }
    case FSCOL_ORIGIN:
      c = CompareFsNames(OriginKey(e1), OriginKey(e2));
      return c < 0 ? before : c > 0 ? after : 0;
    default:
      return 0;
  }
}

void SetFsFileSortOrder(int column, BOOL ascending) {
  g_sortColumn = column;
  g_sortAscending = ascending;
}

void GetFsFileSortOrder(int& column, BOOL& ascending) {
  column = g_sortColumn;
  ascending = g_sortAscending;
}

void CFsDirEntry::SortFiles(BOOL joliet) { SortFiles(joliet, g_sortColumn, g_sortAscending); }

void CFsDirEntry::SortFiles(BOOL joliet, int column, BOOL ascending) {
  // The flag does not remember the column or direction, so a caller wanting another order must
  // clear it first.
  if (TestFlags(FSE_FILESSORTED)) return;
  if (!files_.empty()) {
    // The attribute column and unknown codes become the name column, since the comparison would
    // call all their entries equal; this also keeps the bits of a value such as -1 out of the
    // key's flags.
    if (column != FSCOL_SIZE && column != FSCOL_TYPE && column != FSCOL_DATE && column != FSCOL_ORIGIN)
      column = FSCOL_NAME;
    // Size, Joliet and descending give 1 | 0x40000000 | 0x80000000 = 0xC0000001.
    const DWORD key = DWORD(column) | (joliet ? kFsSortJoliet : 0) | (ascending ? 0 : kFsSortReversed);
    std::vector<CFsFileEntry*> sorted(files_.begin(), files_.end());
    // The sort is stable, so entries that compare equal keep their earlier order, when reversed
    // too.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [key](const CFsFileEntry* a, const CFsFileEntry* b) { return CompareFsEntries(a, b, key) < 0; });
    files_.Reorder(sorted);
    cursor_ = files_.end();
  }
  SetFlags(FSE_FILESSORTED);
}

void CFsDirEntry::SortSubdirs(BOOL joliet) {
  if (TestFlags(FSE_DIRSSORTED)) return;
  if (firstSubdir_) {
    std::vector<CFsDirEntry*> sorted;
    for (CFsDirEntry* d = firstSubdir_; d; d = d->nextSibling_) sorted.push_back(d);
    const DWORD key = FSCOL_NAME | (joliet ? kFsSortJoliet : 0);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [key](const CFsDirEntry* a, const CFsDirEntry* b) { return CompareFsEntries(a, b, key) < 0; });
    firstSubdir_ = sorted.front();
    // Every link is rewritten, the last one to null, because the old links still describe the
    // former order and could form a loop.
    for (size_t i = 0; i < sorted.size(); ++i) sorted[i]->nextSibling_ = i + 1 < sorted.size() ? sorted[i + 1] : nullptr;
  }
  SetFlags(FSE_DIRSSORTED);
}
