// The program's splitter: a thin bar that divides its parent at a ratio of the parent's width (vertical
// bar, orientation 0) or height (horizontal bar, orientation 1), lays out the windows attached on either
// side and can be dragged. CSplitHost re-lays out its splitter whenever it is resized.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

#include "wintypes.h"

class QRubberBand;

// Rectangles of one layout (parent client coordinates).
struct SplitterLayoutResult {
  QRect bar;
  QRect before;  // left of or above the bar
  QRect after;   // right of or below the bar
};
// Layout for a parent of width × height, bar thickness and ratio (the product truncated toward zero).
SplitterLayoutResult ComputeSplitterLayout(int orientation, int width, int height, int thickness, float ratio);
// Ratio for a bar position along the axis, clamped to [0, extent − thickness]; an extent of 0 or less
// leaves the ratio as it was (nothing to divide).
float RatioForPosition(int position, int extent, int thickness, float oldRatio);

class CSplitterBar : public QWidget {
  Q_OBJECT

 public:
  CSplitterBar(int orientation, float ratio);

  // Creates the bar as a visible child of parent at position (left edge for 0, top edge for 1).
  // Another orientation answers FALSE without creating.
  BOOL CreateBar(QWidget* parent, int position, UINT id);
  // Sides 0 and 2: before the bar; 1 and 3: after it; above 3: FALSE.
  BOOL AttachPane(QWidget* window, int side);
  // Replaces an attached window by another in the same place (the panes arrive later than the bar).
  void ReplacePane(QWidget* old, QWidget* window);
  void SetRatio(float ratio, BOOL relayout);
  float GetRatio() const { return ratio_; }
  int Orientation() const { return orientation_; }
  void RecalcLayout();
  int Thickness() const;
  bool IsDragging() const { return dragging_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void DrawTracker(bool show);
  void CancelDrag();
  void SetNewPosition(QPoint barPoint);

  int orientation_;
  float ratio_;
  bool dragging_ = false;
  QPoint start_;
  QPoint last_;
  std::vector<QPointer<QWidget>> before_;
  std::vector<QPointer<QWidget>> after_;
  QRubberBand* tracker_ = nullptr;
};

class CSplitHost : public QWidget {
  Q_OBJECT

 public:
  explicit CSplitHost(QWidget* parent = nullptr);
  void SetSplitter(CSplitterBar* splitter) { splitter_ = splitter; }
  CSplitterBar* Splitter() const { return splitter_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<CSplitterBar> splitter_;
};
