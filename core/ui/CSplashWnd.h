// The splash window: a borderless topmost picture centred on the screen. The picture is the custom
// file "ZEB_CSB.DAT" beside the program when it holds a usable bitmap ("QR", 12 bytes, a packed DIB),
// else the program's splash bitmap. The window deletes itself when closed.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QVector>
#include <QWidget>
#include <string>
#include <vector>

#include "wintypes.h"

class CSplashWnd : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFrame = 3;  // the dialog frame around the picture
  static constexpr size_t kMaxCustomFileSize = size_t(64) << 20;

  CSplashWnd();
  ~CSplashWnd() override;

  // The custom picture's path: "ZEB_CSB.DAT" in the program's folder.
  static std::string CustomSplashPath();

  // Chooses the picture and creates the window (parent may be null); false when no picture can be made.
  BOOL Create(QWidget* parent, const std::string& customFile = CustomSplashPath());
  // Closes the window and brings the owner to the front.
  void Hide();

  BOOL IsDismissed() const { return dismissed_; }
  void SetDismissed() { dismissed_ = TRUE; }
  BOOL UsesCustomPicture() const { return !fileBuffer_.empty(); }
  const QPixmap& Bitmap() const { return bitmap_; }
  const QVector<QRgb>& Palette() const { return palette_; }

  QPointer<QWidget> m_owner;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<uint8_t> fileBuffer_;
  std::vector<uint8_t> resource_;
  QPixmap bitmap_;
  QVector<QRgb> palette_;
  BOOL dismissed_ = FALSE;
};
