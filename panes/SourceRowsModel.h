// The rows of the source browser's list: source items (one reference each) with their columns, texts and
// icons asked on demand; in the preview, the thumbnails of pictures and videos as they are loaded.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <vector>

#include "SrcNode.h"

class SourceRowsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit SourceRowsModel(QObject* parent = nullptr);
  ~SourceRowsModel() override;

  // Takes a reference on each row; the columns come from the first row (one default column without rows).
  void SetRows(std::vector<CSrcItem*> rows);
  void Clear();
  const std::vector<CSrcItem*>& Rows() const { return rows_; }
  CSrcItem* Row(int row) const { return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : nullptr; }
  // The column layout key of the current rows ("" when widths are not kept).
  const CString& LayoutKey() const { return key_; }
  const SrcColumn* Columns() const { return columns_; }
  // Sorts with the compare function of the first row; the views' selection follows its items.
  void Sort(int column, bool ascending);
  void SetThumbnails(bool on);
  // A row's thumbnail, shown in the preview in place of its icon (rows are kept until SetRows).
  void SetThumbnail(const CSrcItem* item, const QImage& image);
  bool HasThumbnail(const CSrcItem* item) const { return thumbs_.contains(item); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<CSrcItem*> rows_;
  const SrcColumn* columns_ = nullptr;
  int columnCount_ = 1;
  CString key_;
  bool thumbnails_ = false;
  QHash<const CSrcItem*, QPixmap> thumbs_;
};
