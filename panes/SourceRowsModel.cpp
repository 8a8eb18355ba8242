#include "SourceRowsModel.h"

#include <algorithm>

#include "IconRegistry.h"

SourceRowsModel::SourceRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

SourceRowsModel::~SourceRowsModel() {
  for (CSrcItem* r : rows_) r->AddRef(FALSE);
}

void SourceRowsModel::Clear() { SetRows({}); }

void SourceRowsModel::SetRows(std::vector<CSrcItem*> rows) {
  beginResetModel();
  for (CSrcItem* r : rows) r->AddRef(TRUE);
  for (CSrcItem* r : rows_) r->AddRef(FALSE);
  rows_ = std::move(rows);
  thumbs_.clear();
  columns_ = nullptr;
  columnCount_ = 1;
  key_.clear();
  if (!rows_.empty()) {
    char key[kSrcKeySize] = {};
    columnCount_ = rows_.front()->GetColumns(&columns_, key);
    key_ = key;
  }
  endResetModel();
}

void SourceRowsModel::Sort(int column, bool ascending) {
  if (rows_.size() < 2) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The views' saved places (selection, current row) move with their items.
  const QModelIndexList before = persistentIndexList();
  std::vector<CSrcItem*> held;
  held.reserve(size_t(before.size()));
  for (const QModelIndex& i : before) held.push_back(Row(i.row()));
  LPARAM param = column;
  if (!ascending) param |= kSrcSortDescending;
  SortSourceRows(rows_, CompareFunctionFor(rows_.front()), param);
  QHash<const CSrcItem*, int> rowOf;
  for (size_t i = 0; i < rows_.size(); ++i) rowOf.insert(rows_[i], int(i));
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i)
    after.push_back(held[size_t(i)] ? index(rowOf.value(held[size_t(i)]), before[i].column()) : QModelIndex());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SourceRowsModel::SetThumbnails(bool on) {
  beginResetModel();
  thumbnails_ = on;
  endResetModel();
}

int SourceRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int SourceRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

void SourceRowsModel::SetThumbnail(const CSrcItem* item, const QImage& image) {
  const auto at = std::find(rows_.begin(), rows_.end(), item);
  if (at == rows_.end() || image.isNull()) return;
  thumbs_.insert(item, QPixmap::fromImage(image));
  const QModelIndex index = this->index(int(at - rows_.begin()), 0);
  emit dataChanged(index, index, {Qt::DecorationRole});
}

QVariant SourceRowsModel::data(const QModelIndex& index, int role) const {
  CSrcItem* item = Row(index.row());
  if (!item) return {};
  if (role == Qt::DisplayRole) {
    SrcDispInfo info;
    info.mask = SRC_DI_TEXT;
    info.subItem = index.column();
    item->GetDispInfo(info);
    return QString::fromStdString(info.text);
  }
  if (role == Qt::DecorationRole && index.column() == 0) {
    if (thumbnails_) {
      const auto thumb = thumbs_.constFind(item);
      if (thumb != thumbs_.constEnd()) return *thumb;
    }
    SrcDispInfo info;
    info.mask = SRC_DI_IMAGE;
    item->GetDispInfo(info);
    return IconRegistry::Get().Icon(info.image);
  }
  if (role == Qt::ToolTipRole) {
    CString title;
    if (item->GetTitle(title)) return QString::fromStdString(title);
  }
  if (role == Qt::TextAlignmentRole && columns_ && index.column() < columnCount_ && columns_[index.column()].right)
    return int(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant SourceRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (!columns_ || section >= columnCount_) return section == 0 ? QString::fromStdString(SrcColumnTitle(g_colsDefault[0])) : QString();
  return QString::fromStdString(SrcColumnTitle(columns_[section]));
}

Qt::ItemFlags SourceRowsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}
