/*
 * Picks a splash picture, shows it centred in a frameless window and gives the focus back to the
 * owner at the end. Create tries the custom file first and falls back to the built-in bitmap, so
 * fileBuffer_ is non-empty afterwards only if the custom picture is in use. m_owner has to be set
 * before Hide for another window to be brought forward.
 */
#include "CSplashWnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <filesystem>
#include <fstream>

#include "BitmapResources.h"
#include "DibBitmap.h"

namespace {

// The whole file when it exists, can be read and is not absurdly large; else empty.
std::vector<uint8_t> ReadWholeFile(const std::string& path, size_t limit) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The size is checked before the buffer is allocated. A missing file is reported through ec
  // rather than by an exception.
  if (ec || size == 0 || size > limit) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data(size_t(size), 0);
  if (!in.read(reinterpret_cast<char*>(data.data()), std::streamsize(size))) return {};
  return data;
}

}  // namespace

CSplashWnd::CSplashWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("CSplashWnd");
  setAttribute(Qt::WA_DeleteOnClose);
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::StrongFocus);  // a key pressed while it shows ends it
}

CSplashWnd::~CSplashWnd() = default;

std::string CSplashWnd::CustomSplashPath() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without the link the bare name is used, which is looked up in the current directory.
  if (ec) return "ZEB_CSB.DAT";
  return (program.parent_path() / "ZEB_CSB.DAT").string();
}

BOOL CSplashWnd::Create(QWidget* parent, const std::string& customFile) {
  const uint8_t* dib = nullptr;
  size_t dibSize = 0;
  fileBuffer_ = ReadWholeFile(customFile, kMaxCustomFileSize);
  // An offset of 0 means that the data holds no usable picture, and bitmap_ stays null for the
  // fallback below.
  if (const size_t offset = PackedDibOffset(fileBuffer_.data(), fileBuffer_.size(), "QR")) {
    dib = fileBuffer_.data() + offset;
    dibSize = fileBuffer_.size() - offset;
    palette_ = CreatePaletteFromDib(dib, dibSize);
    bitmap_ = CreateBitmapFromDib(dib, dibSize, &palette_);
  }
  if (bitmap_.isNull()) {  // a missing, foreign or damaged file: the program's own picture
    fileBuffer_.clear();
    resource_ = LoadBitmapResource(IDB_SPLASH);
    if (resource_.empty()) return FALSE;
    palette_ = CreatePaletteFromDib(resource_.data(), resource_.size());
    bitmap_ = CreateBitmapFromDib(resource_.data(), resource_.size(), &palette_);
    if (bitmap_.isNull()) return FALSE;
  }
  // The flags are passed on because setParent with a parent alone would turn the window into an
  // embedded child.
  if (parent) setParent(parent, windowFlags());
  // The frame is added on both sides: a 400 x 300 picture gives a window of 406 x 306.
  const QSize size(bitmap_.width() + 2 * kFrame, bitmap_.height() + 2 * kFrame);
  setFixedSize(size);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - QPoint(size.width() / 2, size.height() / 2));
  }
  show();
  activateWindow();
  setFocus(Qt::ActiveWindowFocusReason);
  return TRUE;
}

void CSplashWnd::Hide() {
  // Copied first, since close has this window deleted and no member should be needed after it. The
  // QPointer is null if the owner is already gone.
  QPointer<QWidget> owner = m_owner;
  close();
  if (owner && owner->isWindow()) {
    owner->raise();
    owner->activateWindow();
    owner->setFocus();
    owner->update();
  }
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect outer = rect();
  p.fillRect(outer, palette().color(QPalette::Window));
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(outer.topLeft(), outer.topRight());
  p.drawLine(outer.topLeft(), outer.bottomLeft());
  p.setPen(palette().color(QPalette::Dark));
  p.drawLine(outer.bottomLeft(), outer.bottomRight());
  p.drawLine(outer.topRight(), outer.bottomRight());
  p.drawPixmap(kFrame, kFrame, bitmap_);
}
