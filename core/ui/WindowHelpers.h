// Small window helpers shared by several panes: the selected rows of a list, tests of a screen point
// against a window's client area (automatic scrolling while dragging), and the look of read-only rich
// text fields.
#pragma once

#include <QList>
#include <QPoint>

class QAbstractItemView;
class QTextEdit;
class QWidget;

// The rows of a list that are selected, ascending.
class CSelectionArray : public QList<int> {
 public:
  explicit CSelectionArray(const QAbstractItemView* list);
  int GetSize() const { return int(size()); }
  // The i-th selected row, or -1 past the end.
  int GetItem(int i) const { return i >= 0 && i < size() ? at(i) : -1; }
};

// The window's client rectangle in screen co-ordinates, with the point in screen co-ordinates.
// Above: left <= x <= right and y above the top edge; below: likewise under the bottom edge.
bool IsPointAboveClient(const QPoint& screenPoint, const QWidget* window);
bool IsPointBelowClient(const QPoint& screenPoint, const QWidget* window);
bool IsPointInClient(const QPoint& screenPoint, const QWidget* window);

// Read-only rich text in the button face colours; long paths wrap at their separators as well as at
// white space.
void InitRichEditColors(QTextEdit* edit);
