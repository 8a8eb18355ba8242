// The skinned dialog and its controls over Qt: a frameless window shaped and painted from a skin bitmap
// by its layout text, push buttons drawn from state pictures of the bitmap, text labels drawn with the
// layout's font and colours, and standard controls placed by the layout.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QPixmap>
#include <QRegion>
#include <QTimer>
#include <string>
#include <vector>

#include "LayoutText.h"

// The bitmap a section names (key, e.g. "Bitmap"): a "BM" file beside the layout, at most 8 MiB, loaded
// once per name (names compared without regard to case). A null pixmap when it cannot be loaded.
QPixmap LoadLayoutBitmap(const std::string& layout, const std::string& section, const std::string& key);
// The section's region: the union of R0..R(n-1) (a number missing in a rectangle keeps the previous
// one's); Rectangles=0 the whole size; negative: none (an empty region).
QRegion LayoutRegion(const std::string& layout, const std::string& section, const QSize& size);

// The colour mapping of a skin. No mapping scheme is offered, so every colour is used as stored.
inline uint32_t TintColor(uint32_t colour) { return colour; }
// The bitmap to draw with a transparency colour: pixels of that colour (mapped) show what lies under them;
// kNoColor draws it opaque.
QPixmap WithTransparency(const QPixmap& bitmap, uint32_t colour);

// A held button's auto-repeat: the first command after kFirstRepeatInterval ms, then after 5 x RepeatDelay,
// then at intervals shrinking by a tenth of the excess towards RepeatDelay; back to the first interval while
// the cursor is outside the button.
inline constexpr int kFirstRepeatInterval = 1012;
int NextRepeatInterval(int interval, int repeatDelay, bool inside);

class CVNCWnd {
 public:
  virtual ~CVNCWnd() = default;
  virtual bool LoadLayout(const std::string& layout) = 0;
  virtual QWidget* Widget() = 0;
  std::string m_section;
  // Where the dialog's own design puts the control; it stays there, drawn plainly, while its section gives
  // it no size (a missing or empty layout).
  QRect m_placeholder;
};

class CVNCDialog : public QDialog {
 public:
  explicit CVNCDialog(QWidget* parent = nullptr);
  // Stores the layout (a name without folder is taken from the program's folder) and checks its
  // signature; applied at once when the window exists (shown or hidden).
  bool SetLayout(const std::string& name, const char* section, const char* signature);
  bool ApplyLayout();
  // Places the control by its section and adds its tooltip text; the result of its layout loading.
  bool AddControl(CVNCWnd* control, const std::string& section, const QString& tooltip,
                  const QRect& placeholder = QRect());
  // The dialog's own size, kept while the layout gives none.
  void SetTemplateSize(const QSize& size) { templateSize_ = size; }
  const std::string& LayoutName() const { return layout_; }
  static void SetProgramFolder(const std::string& folder);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  std::string layout_, section_;
  QPixmap background_;
  LayoutPoint offset_;
  QSize templateSize_;
  std::vector<CVNCWnd*> controls_;
  QPoint dragFrom_;
  bool dragging_ = false;
  bool initialised_ = false;  // the layout was applied once: the window exists
};

class CVNCButton : public QAbstractButton, public CVNCWnd {
 public:
  explicit CVNCButton(QWidget* parent);
  bool LoadLayout(const std::string& layout) override;
  QWidget* Widget() override { return this; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return Hits(pos); }
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // DownEvent sends the command on press instead of on release; RepeatDelay repeats it while held.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void RepeatTick();
  // Inside the shape, or the whole button while it has none.
  bool Hits(const QPoint& pos) const { return region_.isEmpty() ? rect().contains(pos) : region_.contains(pos); }

  QPixmap bitmap_;
  QRegion region_;
  LayoutPoint normal_, over_, down_, disabled_;
  bool hover_ = false;
  bool downEvent_ = false;
  int repeatDelay_ = -1, repeatInterval_ = kFirstRepeatInterval;
  QTimer repeatTimer_;
};

class CVNCLabel : public QWidget, public CVNCWnd {
 public:
  explicit CVNCLabel(QWidget* parent);
  bool LoadLayout(const std::string& layout) override;
  QWidget* Widget() override { return this; }
  // The same text in other letter case leaves the label as it is; a new text scrolls from its beginning.
  void SetText(const QString& text);
  QString GetText() const { return text_; }
  // What the label draws: its text, or while it scrolls the text from the scroll offset on, followed by
  // its beginning.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ScrollTick();

  QString text_;
  QPixmap bitmap_;
  LayoutPoint normal_;
  bool hasNormal_ = false;
  QColor background_, color_;
  uint32_t textColor_ = 0;  // FontColor; kNoColor draws no text
  bool scrolling_ = false;
  int scrollOffset_ = 0;
  QTimer scrollTimer_;
  QFont font_;
  bool plain_ = false;  // at its placeholder: the window's own colours and font
  Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
  int rotation_ = 0;
};

class CVNCStdCtrl : public CVNCWnd {
 public:
  explicit CVNCStdCtrl(QWidget* control) : control_(control) {}
  bool LoadLayout(const std::string& layout) override;
  QWidget* Widget() override { return control_; }

 private:
  QWidget* control_;
};
