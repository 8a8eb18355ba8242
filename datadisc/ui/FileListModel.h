// The editor's file list: one row per file entry of the current folder. Texts are made when a row is
// shown, so a folder of many files is listed without formatting every row.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "wintypes.h"

class QIcon;

class CFsFileEntry;
class CFsEntry;

class FileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit FileListModel(QObject* parent = nullptr);

  // Rows of the files; the Joliet view shows Joliet names and dates.
  void SetRows(std::vector<CFsFileEntry*> rows, bool joliet);
  void Clear() { SetRows({}, joliet_); }
  // Takes out the rows of the files for which goes answers true; the other rows keep their selection.
  void RemoveRowsIf(const std::function<bool(const CFsFileEntry*)>& goes);
  const std::vector<CFsFileEntry*>& Rows() const { return rows_; }
  CFsFileEntry* Entry(int row) const;
  int RowOf(const CFsEntry* entry) const;
  // Sorts by the column (FSCOL_) and direction; equal rows keep their order, the views' selection
  // follows its entries.
  void Sort(int column, bool ascending);
  // The row's texts changed (after a rename or the property pages).
  void RowChanged(int row);
  // Renames a row's entry from its edited text; true when the names were taken.
  void SetRenameHandler(std::function<bool(CFsFileEntry*, const CString&)> handler) { rename_ = std::move(handler); }
  // The longest name an edit may hold.
  void SetEditLimit(int limit) { editLimit_ = limit; }
  int EditLimit() const { return editLimit_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

 private:
  std::vector<CFsFileEntry*> rows_;
  bool joliet_ = false;
  int editLimit_ = 64;
  std::function<bool(CFsFileEntry*, const CString&)> rename_;
};

// The drag payload of entries dragged inside the editor.
inline constexpr const char* kFsEntriesMime = "application/x-tessaro-fs-entries";
QByteArray EncodeEntries(const std::vector<CFsEntry*>& entries);
std::vector<CFsEntry*> DecodeEntries(const QByteArray& data);
// The text of a row's column (FSCOL_), as the list shows it.
CString FileColumnText(const CFsEntry* entry, int column, bool joliet);
// The icon of a file's type, found by its name in the MIME database.
QIcon FileTypeIcon(const CString& name);
// A file's icon in the list, as its GetIconIndex chooses it.
QIcon FileEntryIcon(const CFsFileEntry* entry);
