/*
 * Feeds the editor's file list from a vector of entry pointers that the model borrows and does not
 * delete. SetRows loads the vector, and data asks FileColumnText and FileEntryIcon for a cell only
 * when a view wants it. Each listed entry also stores its own row in m_listRow, which SetRows,
 * RemoveRowsIf and Sort renew so that RowOf can usually answer without a search. Edits go through
 * the rename handler, and drags carry the entry pointers themselves, so the payload has meaning
 * only inside this process.
 */
#include "FileListModel.h"

#include <QIcon>
#include <QMimeData>
#include <QMimeDatabase>
#include <algorithm>
#include <cstring>
#include <map>

#include "CCDJobFSys.h"
#include "EditorTextIds.h"
#include "PathStrings.h"
#include "FsEntry.h"
#include "FsSort.h"
#include "LocaleDateTime.h"
#include "OleDateTime.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "TextFormat.h"

namespace {

// An entry without a date, or with one marked invalid, gives an empty text.
CString DateText(const CFsEntry* e, bool joliet) {
  FsDateTime d;
  if (!e->GetDate(d, joliet) || !d.valid) return CString();
  const COleDateTime when(d.year, d.month, d.day, d.hour, d.minute, d.second);
  CString text;
  return FormatLocaleDateTime(&when, text);
}

// The order of the tests matters. Directories leave before the cast to a file entry, and an
// external entry with no owner job falls through to its stored origin text. HFS files join origin
// and source name directly, while ordinary files get a backslash between them.
CString OriginText(const CFsEntry* e) {
  if (e->IsDirectory()) return CString();
  const auto* f = static_cast<const CFsFileEntry*>(e);
  // A plug-in's entry names the kind of project that made it.
  if (e->TestFlags(FSE_EXTERNAL))
    if (const CCDJob* owner = GetFSOwnerJob()) return owner->GetTypeDisplayName();
  if (e->TestFlags(FSE_EXTERNAL | FSE_PREVSESSION)) return f->GetOriginText();
  if (e->TestFlags(FSE_HFSFILE)) return f->GetOriginText() + e->GetSourceName(FALSE);
  CString origin = f->GetOriginText();
  if (origin.empty()) return origin;
  AddBackslash(origin);
  return origin + e->GetSourceName(FALSE);
}

}  // namespace

QIcon FileTypeIcon(const CString& name) {
  // By the name alone: the list never reads the files. One icon per type for the whole run.
  static std::map<QString, QIcon> byType;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
  auto found = byType.find(type.name());
  if (found != byType.end()) return found->second;
  // A theme may lack the exact icon, which gives a null QIcon; the generic icon of the type and
  // then the plain text icon stand in. The result is cached under the type's name, so later files
  // of that type skip these lookups.
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) icon = QIcon::fromTheme("text-x-generic");
  return byType.emplace(type.name(), icon).first->second;
}

// Three icon indexes have fixed icons; the rest go by the Joliet name, even while the ISO names
// are shown.
QIcon FileEntryIcon(const CFsFileEntry* e) {
  switch (e->GetIconIndex()) {
    case kFsIconPrevSession: return QIcon::fromTheme("emblem-documents");
    case kFsIconHfsFile: return QIcon::fromTheme("application-mac-binhex40");
    case kFsIconFile: return QIcon::fromTheme("text-x-generic");
    default: return FileTypeIcon(e->GetJolietName());
  }
}

// Name, attributes and date depend on the joliet flag; size, type and origin do not. The type
// comes from the source name, so renaming the entry in the project does not change it. A null
// entry or an unknown column gives an empty text.
CString FileColumnText(const CFsEntry* e, int column, bool joliet) {
  if (!e) return CString();
  CString out;
  switch (column) {
    case FSCOL_NAME:
      return joliet ? e->GetJolietName() : e->GetIsoName();
    case FSCOL_SIZE:
      FormatByteSize(e->GetLinkedSize64(), out, 0);
      return out;
    case FSCOL_ATTR:
      return e->GetAttributeText(joliet);
    case FSCOL_TYPE:
      GetFileTypeName(e->GetSourceName(FALSE), out);
      return out;
    case FSCOL_DATE:
      return DateText(e, joliet);
    case FSCOL_ORIGIN:
      return OriginText(e);
    default:
      return out;
  }
}

// Writes the pointer values, not the entries: three entries take 24 bytes where a pointer has 8.
// The entries must still exist when the payload is decoded and used.
QByteArray EncodeEntries(const std::vector<CFsEntry*>& entries) {
  QByteArray data;
  for (CFsEntry* e : entries) data.append(reinterpret_cast<const char*>(&e), sizeof e);
  return data;
}

// Reads whole pointers only: with 8-byte pointers, 20 bytes give two entries and the last 4 bytes
// are ignored. The bytes are copied out because the buffer need not be aligned for a pointer.
std::vector<CFsEntry*> DecodeEntries(const QByteArray& data) {
  std::vector<CFsEntry*> out;
  for (qsizetype at = 0; at + qsizetype(sizeof(CFsEntry*)) <= data.size(); at += sizeof(CFsEntry*)) {
    CFsEntry* e = nullptr;
    std::memcpy(&e, data.constData() + at, sizeof e);
    out.push_back(e);
  }
  return out;
}

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The old entries are written to here, so they must still be alive: clear the model before
// deleting entries it lists. Resetting them comes before numbering the new ones, since an entry
// may be in both lists.
void FileListModel::SetRows(std::vector<CFsFileEntry*> rows, bool joliet) {
  beginResetModel();
  for (CFsFileEntry* f : rows_) f->m_listRow = -1;
  rows_ = std::move(rows);
  joliet_ = joliet;
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->m_listRow = int(i);
  endResetModel();
}

// With rows A B C D E where B, C and E go, E is removed first and then B and C as one run. Working
// from the end keeps the lower row numbers valid. The test may be asked twice about the same
// entry, so its answer must not change during the call.
void FileListModel::RemoveRowsIf(const std::function<bool(const CFsFileEntry*)>& goes) {
  // From the end, a run of going rows at a time.
  for (int last = int(rows_.size()) - 1; last >= 0; --last) {
    if (!goes(rows_[size_t(last)])) continue;
    int first = last;
    while (first > 0 && goes(rows_[size_t(first - 1)])) --first;
    beginRemoveRows(QModelIndex(), first, last);
    for (int r = first; r <= last; ++r) rows_[size_t(r)]->m_listRow = -1;
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    endRemoveRows();
    last = first;
  }
  // Renumbered only once all runs are gone. Until then a stored row may be out of date, which
  // RowOf notices by comparing the entry at that row.
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->m_listRow = int(i);
}

CFsFileEntry* FileListModel::Entry(int row) const {
  return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)] : nullptr;
}

// The stored row counts only if that row really holds this entry; otherwise the vector is
// searched. Returns -1 when the entry is not listed.
int FileListModel::RowOf(const CFsEntry* entry) const {
  // A file knows its row while it is listed here (kept by SetRows and Sort); anything else is searched.
  if (entry && !entry->IsDirectory()) {
    const int row = static_cast<const CFsFileEntry*>(entry)->m_listRow;
    if (row >= 0 && size_t(row) < rows_.size() && rows_[size_t(row)] == entry) return row;
  }
  auto it = std::find(rows_.begin(), rows_.end(), entry);
  return it == rows_.end() ? -1 : int(it - rows_.begin());
}

void FileListModel::Sort(int column, bool ascending) {
  // Column, direction and name view travel in one key for CompareFsEntries. Descending order is
  // part of the comparison, not a reversal of the finished list, so equal rows keep their order
  // both ways.
  const DWORD key = DWORD(column) | (ascending ? 0 : kFsSortReversed) | (joliet_ ? kFsSortJoliet : 0);
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The views' saved places (selection, current row, open editor) move with their entries.
  const QModelIndexList before = persistentIndexList();
  // The entry behind each saved index is noted before sorting, while the old row numbers still
  // apply. If row 5 is selected and its entry sorts to the top, that index becomes row 0 in the
  // same column.
  std::vector<CFsFileEntry*> held;
  held.reserve(size_t(before.size()));
  for (const QModelIndex& i : before) held.push_back(Entry(i.row()));
  std::stable_sort(rows_.begin(), rows_.end(),
                   [key](const CFsFileEntry* a, const CFsFileEntry* b) { return CompareFsEntries(a, b, key) < 0; });
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->m_listRow = int(i);
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i)
    after.push_back(held[size_t(i)] ? index(held[size_t(i)]->m_listRow, before[i].column()) : QModelIndex());
  // Must happen between the two layout signals, as Qt requires, or the views would keep pointing
  // at the old rows.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Reports the whole row, because a change may affect more columns than the name. Rows out of range
// are ignored.
void FileListModel::RowChanged(int row) {
  if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int FileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
// The table is flat, so a valid parent has no columns. The 6 must agree with the header ids in
// headerData.
int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 6; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  const CFsFileEntry* e = Entry(index.row());
  if (!e) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return QString::fromStdString(FileColumnText(e, index.column(), joliet_));
  if (role == Qt::TextAlignmentRole && index.column() == FSCOL_SIZE)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role == Qt::DecorationRole && index.column() == 0)
    return FileEntryIcon(e);
  return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Indexed by section, so the order must follow the FSCOL_ values that FileColumnText switches
  // on.
  static const UINT ids[6] = {IDS_ED_COL_NAME, IDS_ED_COL_SIZE, IDS_ED_COL_ATTR,
                              IDS_ED_COL_TYPE, IDS_ED_COL_DATE, IDS_ED_COL_ORIGIN};
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
    return QString::fromStdString(LoadResString(ids[section]));
  return QAbstractTableModel::headerData(section, orientation, role);
}

// Only the name cell can be edited, and not for external or generated entries.
Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
  const CFsFileEntry* e = Entry(index.row());
  if (e && index.column() == 0 && !e->TestFlags(FSE_EXTERNAL | FSE_GENERATED)) f |= Qt::ItemIsEditable;
  return f;
}

// The handler does the renaming; an empty text is refused before it is asked. Without a handler,
// or when it declines, false is returned and no change is signalled.
bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  CFsFileEntry* e = Entry(index.row());
  if (role != Qt::EditRole || !e || !rename_) return false;
  const CString text = value.toString().toStdString();
  if (text.empty() || !rename_(e, text)) return false;
  RowChanged(index.row());
  return true;
}

QStringList FileListModel::mimeTypes() const { return {QString::fromLatin1(kFsEntriesMime)}; }

// A selected row may arrive as one index per column. Counting column 0 alone takes each row once:
// three full rows give 18 indexes but three entries.
QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<CFsEntry*> entries;
  for (const QModelIndex& i : indexes)
    if (i.column() == 0)
      if (CFsFileEntry* e = Entry(i.row())) entries.push_back(e);
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kFsEntriesMime), EncodeEntries(entries));
  return mime;
}
