#include "CTrackListCtrl.h"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <QPainter>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "IconRegistry.h"
#include "PaneTextIds.h"
#include "ResStrings.h"

namespace {

const UINT kColumnTitles[kTrackColumns] = {IDS_COL_TRACK, IDS_COL_DISC,  IDS_COL_SESSION,
                                           IDS_COL_JOB,   IDS_COL_MODE,  IDS_COL_FLAGS,
                                           IDS_COL_ISRC,  IDS_COL_PAUSE, IDS_COL_TIME};

int* WidthMember(CAppSettings& s, int column) {
  int* members[kTrackColumns] = {&s.m_widthTrack, &s.m_widthDisc, &s.m_widthSession,
                                 &s.m_widthJob,   &s.m_widthMode, &s.m_widthFlags,
                                 &s.m_widthIsrc,  &s.m_widthPause, &s.m_widthTime};
  return members[column];
}

// The settings key of each column's width (section "Appearance").
const char* const kWidthKeys[kTrackColumns] = {"Width Track", "Width Disc",  "Width Session",
                                               "Width Job",   "Width Mode",  "Width Flags",
                                               "Width ISRC",  "Width Pause", "Width Time"};

bool IsDefaultWidth(int column, int width) {
  const AppSettingKey* key = FindAppSettingKey("Appearance", kWidthKeys[column]);
  return key && key->deflt && std::to_string(width) == key->deflt;
}

// The state image beside the type image, as one decoration.
QIcon RowIcon(const TrackRow& row) {
  IconRegistry& icons = IconRegistry::Get();
  const QIcon type = row.image == kContinuationImage && row.continuation ? icons.Icon(kContinuationImage)
                                                                          : icons.TypeIcon(row.image);
  QPixmap pixmap(34, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  icons.StateIcon(row.stateImage).paint(&painter, QRect(0, 0, 16, 16));
  type.paint(&painter, QRect(18, 0, 16, 16));
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

CTrackListCtrl::CTrackListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("TrackList");
  setWindowTitle("Tracks");
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(false);
  setAllColumnsShowFocus(true);
  setColumnCount(kTrackColumns);
  setIconSize(QSize(34, 16));
  QStringList titles;
  for (UINT id : kColumnTitles) titles << QString::fromStdString(LoadResString(id));
  setHeaderLabels(titles);
  header()->setSectionsClickable(false);
  for (int c : {1, 2}) headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  LoadColumnWidths();
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { emit OpenRequested(); });
  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { emit SelectionMoved(); });
  connect(this, &QTreeWidget::currentItemChanged, this, [this] { emit SelectionMoved(); });
}

void CTrackListCtrl::SetRows(const std::vector<TrackRow>& rows) {
  QSignalBlocker block(this);
  clear();
  QList<QTreeWidgetItem*> items;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* item = new QTreeWidgetItem;
    for (int c = 0; c < kTrackColumns; ++c) item->setText(c, QString::fromStdString(rows[i].texts[c]));
    for (int c : {1, 2}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(0, Qt::UserRole, int(i));
    item->setIcon(0, RowIcon(rows[i]));
    items << item;
  }
  addTopLevelItems(items);
}

int CTrackListCtrl::SelectedRow() const {
  if (RowCount() == 0) return -1;
  if (QTreeWidgetItem* current = currentItem(); current && current->isSelected())
    return indexOfTopLevelItem(current);
  for (int r = 0; r < RowCount(); ++r)
    if (topLevelItem(r)->isSelected()) return r;
  return 0;
}

std::vector<int> CTrackListCtrl::SelectedRows() const {
  std::vector<int> rows;
  for (int r = 0; r < RowCount(); ++r)
    if (topLevelItem(r)->isSelected()) rows.push_back(r);
  return rows;
}

void CTrackListCtrl::SelectRow(int row, bool keepOthers) {
  if (row < 0 || row >= RowCount()) return;
  if (!keepOthers) clearSelection();
  QTreeWidgetItem* item = topLevelItem(row);
  setCurrentItem(item, 0, keepOthers ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
  item->setSelected(true);
  scrollToItem(item);
}

int CTrackListCtrl::DeselectAll() {
  clearSelection();
  return -1;
}

void CTrackListCtrl::LoadColumnWidths() {
  CAppSettings& s = GetAppSettings();
  for (int c = 0; c < kTrackColumns; ++c) {
    int width = *WidthMember(s, c);
    if (width <= 0) continue;
    // A width the user never changed shows the whole title in every language; a chosen one stays.
    if (IsDefaultWidth(c, width)) width = std::max(width, header()->sectionSizeHint(c));
    setColumnWidth(c, width);
  }
}

void CTrackListCtrl::SaveColumnWidths() const {
  CAppSettings& s = GetAppSettings();
  for (int c = 0; c < kTrackColumns; ++c) *WidthMember(s, c) = columnWidth(c);
}

void CTrackListCtrl::keyPressEvent(QKeyEvent* event) {
  if (dragging_ && event->key() == Qt::Key_Escape) {
    EndDrag();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit OpenRequested();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void CTrackListCtrl::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  pressRow_ = -1;
  if (event->button() != Qt::LeftButton) return;
  if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) pressRow_ = indexOfTopLevelItem(item);
  pressPos_ = event->position().toPoint();
}

void CTrackListCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (pressRow_ < 0 || !(event->buttons() & Qt::LeftButton)) {
    QTreeWidget::mouseMoveEvent(event);
    return;
  }
  const QPoint pos = event->position().toPoint();
  if (!dragging_ && (pos - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
  if (!dragging_) {
    dragging_ = true;
    QApplication::setOverrideCursor(Qt::ForbiddenCursor);
  }
  int target = -1;
  if (QTreeWidgetItem* item = itemAt(pos)) target = indexOfTopLevelItem(item);
  bool accept = false;
  if (target >= 0) emit RowDragOver(pressRow_, target, &accept);
  SetDropHighlight(accept ? target : -1);
  QApplication::changeOverrideCursor(accept ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void CTrackListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) {
    pressRow_ = -1;
    QTreeWidget::mouseReleaseEvent(event);
    return;
  }
  const int from = pressRow_, to = highlightRow_;
  EndDrag();
  if (to >= 0) emit RowDragged(from, to);
}

void CTrackListCtrl::EndDrag() {
  if (dragging_) QApplication::restoreOverrideCursor();
  dragging_ = false;
  pressRow_ = -1;
  SetDropHighlight(-1);
}

void CTrackListCtrl::SetDropHighlight(int row) {
  if (row == highlightRow_) return;
  highlightRow_ = row;
  viewport()->update();
}

void CTrackListCtrl::focusOutEvent(QFocusEvent* event) {
  // Losing the focus (another window, a popup) ends a drag as a cancel does.
  if (dragging_) EndDrag();
  QTreeWidget::focusOutEvent(event);
}

void CTrackListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  QTreeWidgetItem* item = itemAt(event->pos());
  if (!item) return;
  const int row = indexOfTopLevelItem(item);
  SelectRow(row);
  emit ContextRequested(row, event->globalPos());
}

void CTrackListCtrl::SetInsertMark(const QRect& rect) {
  if (rect == insertMark_) return;
  insertMark_ = rect;
  viewport()->update();
}

void CTrackListCtrl::paintEvent(QPaintEvent* event) {
  QTreeWidget::paintEvent(event);
  if (dragging_ && highlightRow_ >= 0)
    if (QTreeWidgetItem* target = topLevelItem(highlightRow_)) {
      QRect band = visualItemRect(target);
      band.setLeft(0);
      band.setRight(viewport()->width());
      QColor color = palette().color(QPalette::Highlight);
      color.setAlpha(110);
      QPainter(viewport()).fillRect(band, color);
    }
  if (insertMark_.isEmpty()) return;
  QPainter painter(viewport());
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.fillRect(insertMark_, QBrush(Qt::white, Qt::Dense4Pattern));
}
