// A pane container that draws a caption strip: an icon, a title in active or inactive colours and an
// optional maximize/restore button whose command goes to the caption's parent first.
#pragma once

#include <QAbstractButton>
#include <QIcon>

#include "CPaneWnd.h"

// The caption's button; its text is its state: "max" or "res".
class CCaptionButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CCaptionButton(QWidget* parent = nullptr) : QAbstractButton(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CPaneCaption : public CPaneWnd {
  Q_OBJECT

 public:
  // buttonCommand -1: no button.
  explicit CPaneCaption(int buttonCommand = -1, QWidget* parent = nullptr);
  ~CPaneCaption() override;

  // The caption made last (null when it is gone).
  static CPaneCaption* Current();

  // Returns the previous value; with repaint the caption is drawn again at once.
  bool SetActive(bool active, bool repaint);
  bool IsActive() const { return active_; }
  // index -1: no icon.
  void SetIcon(const QIcon& icon, int index, bool repaint);
  int ImageIndex() const { return imageIndex_; }
  // restore: the button shows "restore" ("res"), else "maximize" ("max").
  void SetButtonState(bool restore);
  CCaptionButton* Button() const { return button_; }
  int ButtonCommand() const { return buttonCommand_; }
  void SetText(const QString& text);
  QString Text() const { return text_; }
  // Where the icon and the text are drawn: centred in height, at the top when the caption is shorter.
  QPoint IconPosition() const;
  QPoint TextPosition() const;

  void OnCommand(UINT id) override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QIcon icon_;
  int imageIndex_ = -1;
  int margin_ = 2;
  bool active_ = true;
  int buttonCommand_ = -1;
  bool buttonState_ = true;
  CCaptionButton* button_ = nullptr;
  QString text_;
};
