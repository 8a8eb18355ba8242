// The track list: a report list of the project's tracks in nine columns. The project window fills it
// and owns the row records; the list keeps the row index of each item and reports opening, selection,
// context and in-list drag requests.
#pragma once

#include <QTreeWidget>
#include <vector>

#include "TrackRows.h"

class CTrackListCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CTrackListCtrl(QWidget* parent = nullptr);

  // Replaces every row; selection and focus are cleared.
  void SetRows(const std::vector<TrackRow>& rows);
  int RowCount() const { return topLevelItemCount(); }
  // The focused row, else the first selected row, else the first row; -1 for an empty list.
  int SelectedRow() const;
  std::vector<int> SelectedRows() const;
  void SelectRow(int row, bool keepOthers = false);
  // Clears the selected state of every row; -1.
  int DeselectAll();
  // The drop feedback: an inverted band across the list (viewport coordinates; empty: none).
  void SetInsertMark(const QRect& rect);
  QRect InsertMark() const { return insertMark_; }
  // The row a running in-list drag would drop on (drawn highlighted); -1 when none.
  int DropHighlightRow() const { return highlightRow_; }
  bool IsDragging() const { return dragging_; }
  // Column widths from and into the "Appearance" settings.
  void LoadColumnWidths();
  void SaveColumnWidths() const;

 signals:
  void OpenRequested();
  void SelectionMoved();
  void ContextRequested(int row, QPoint globalPos);
  // A drag of rows inside the list ended on a row (dragged = the row where it began).
  void RowDragged(int fromRow, int toRow);
  void RowDragOver(int fromRow, int toRow, bool* accept);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Ends an in-list drag without dropping: cursor back, highlight gone.
  void EndDrag();
  void SetDropHighlight(int row);

  int pressRow_ = -1;
  QPoint pressPos_;
  bool dragging_ = false;
  int highlightRow_ = -1;
  QRect insertMark_;
};
