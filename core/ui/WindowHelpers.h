// Small window helpers shared by several panes: the selected rows of a list, tests of a screen point
// against a window's client area (automatic scrolling while dragging), and the look of read-only rich
// text fields.
#pragma once

#include <QList>
#include <QPoint>
#include <QSize>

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

// The first size of a window: the size it asks for, made smaller where its screen's available area (with
// room for the window manager's frame) is smaller, whatever the desktop's scale.
inline constexpr int kWindowInset = 10;      // from the edges of the available area to the frame
inline constexpr int kFrameRoomWidth = 12;   // the frame's borders
inline constexpr int kFrameRoomHeight = 48;  // the title bar and borders
QSize SizeWithinScreen(const QWidget* window, QSize wanted);

// Read-only rich text in the button face colours; long paths wrap at their separators as well as at
// white space.
void InitRichEditColors(QTextEdit* edit);
