// A child window that plays an animation from a strip of frames in one bitmap: frames laid out in rows,
// played forward to the last and back to the first, one step every 150 ms, drawn centred on a
// background colour.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "wintypes.h"

class CAnimBitmapWnd : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPeriodMs = 150;

  explicit CAnimBitmapWnd(QWidget* parent = nullptr);
  ~CAnimBitmapWnd() override;

  // Creates the window at rect in parent with the bitmap resource cut into frames. Colour-table entries
  // equal to `replace` become the background (when the two differ). False when the bitmap is missing or
  // holds no whole frame.
  BOOL Create(const QRect& rect, QWidget* parent, UINT bitmapId, int frameWidth, int frameHeight,
              QColor background, QColor replace);
  // The same from a packed DIB.
  BOOL CreateFromDib(const QRect& rect, QWidget* parent, const std::vector<uint8_t>& dib, int frameWidth,
                     int frameHeight, QColor background, QColor replace);
  // Stops the animation and frees the picture.
  void DestroyWindow();

  BOOL IsAlive() const { return alive_; }
  int FrameCount() const { return frameCount_; }
  int CurrentFrame() const { return frame_; }
  QPoint FrameOffset() const { return offset_; }
  // One step of the animation (the timer's work).
  void Step();

  // The index after `index` in a ping-pong run over `count` frames; one frame holds still at 0.
  static int NextFrame(int index, bool& forward, int count);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap bitmap_;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  int framesPerRow_ = 0;
  int frameCount_ = 0;
  int frame_ = 0;
  bool forward_ = true;
  bool alive_ = false;
  QPoint offset_;
  QColor background_;
  QTimer timer_;
};
