#include "SourceRowsModel.h"

#include <QImageReader>

#include "IconRegistry.h"
#include "SrcFileItems.h"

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
  beginResetModel();
  LPARAM param = column;
  if (!ascending) param |= kSrcSortDescending;
  SortSourceRows(rows_, CompareFunctionFor(rows_.front()), param);
  endResetModel();
}

void SourceRowsModel::SetThumbnails(bool on) {
  beginResetModel();
  thumbnails_ = on;
  endResetModel();
}

int SourceRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int SourceRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QPixmap SourceRowsModel::Thumbnail(CSrcItem* item) const {
  if (item->GetType() != SRC_FILE) return {};
  auto it = thumbs_.find(item);
  if (it != thumbs_.end()) return *it;
  CString path;
  QPixmap pixmap;
  if (static_cast<CSrcFileItem*>(item)->GetPath(path)) {
    QImageReader reader(QString::fromStdString(path));
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) {
      reader.setScaledSize(size.scaled(96, 96, Qt::KeepAspectRatio));
      pixmap = QPixmap::fromImage(reader.read());
    }
  }
  thumbs_.insert(item, pixmap);
  return pixmap;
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
      const QPixmap thumb = Thumbnail(item);
      if (!thumb.isNull()) return thumb;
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
