#include "ThumbnailPreview.h"

#include <QKeyEvent>
#include <QPainter>
#include <QProgressDialog>

#include "AppMessages.h"
#include "MainFrame.h"
#include "ResStrings.h"
#include "SourceRowsModel.h"
#include "SrcFileItems.h"
#include "ThumbnailLoader.h"

namespace {

enum : UINT {
  IDS_PRESS_ESC_TO_CANCEL = 167,
  IDS_LOADING_THUMBNAILS = 1094,
};

// Status bar pane 0, repainted at once.
constexpr WPARAM kPromptPane = 1;

}  // namespace

ThumbnailPreview::ThumbnailPreview(SourceRowsModel* rows, QWidget* browser)
    : QObject(browser), rows_(rows), browser_(browser), loader_(new ThumbnailLoader(this)) {
  connect(loader_, &ThumbnailLoader::loaded, this, &ThumbnailPreview::OnLoaded);
}

ThumbnailPreview::~ThumbnailPreview() { Stop(); }

void ThumbnailPreview::Watch(QWidget* widget) { widget->installEventFilter(this); }

bool ThumbnailPreview::Loading() const { return loader_->Running(); }

void ThumbnailPreview::Start() {
  Stop();
  std::vector<ThumbnailLoader::Source> sources;
  for (CSrcItem* row : rows_->Rows()) {
    CString path;
    if (row->GetType() == SRC_FILE && static_cast<CSrcFileItem*>(row)->GetPath(path)) sources.push_back({row, path});
  }
  if (sources.empty()) return;
  statusShown_ = ZEB_UpdateStatusText(kPromptPane, LoadResString(IDS_PRESS_ESC_TO_CANCEL).c_str()) != 0;
  if (rows_->Rows().size() > size_t(kMeterAbove)) {
    meter_ = new QProgressDialog(browser_->window());
    meter_->setWindowTitle(QString::fromStdString(GetAppName()));
    meter_->setLabelText(QString::fromStdString(LoadResString(IDS_LOADING_THUMBNAILS)));
    meter_->setRange(0, int(sources.size()));
    meter_->setAutoClose(false);
    meter_->setAutoReset(false);
    meter_->setMinimumDuration(0);
    meter_->setWindowModality(Qt::NonModal);
    connect(meter_, &QProgressDialog::canceled, this, &ThumbnailPreview::Stop);
    connect(meter_, &QDialog::rejected, this, &ThumbnailPreview::Stop);
    meter_->show();
  }
  loader_->Start(std::move(sources), kSide);
}

void ThumbnailPreview::Stop() {
  loader_->Stop();
  EndMeterAndStatus();
}

// The picture centred on a clear square of the icon's side: every row keeps the icon's size, so a row's
// place and label stay where the view laid them out and its repaint covers all it painted before.
QImage ThumbnailPreview::Framed(const QImage& image) {
  QImage square(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::transparent);
  const QImage picture = image.width() > kSide || image.height() > kSide
                             ? image.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : image;
  QPainter painter(&square);
  painter.drawImage((kSide - picture.width()) / 2, (kSide - picture.height()) / 2, picture);
  return square;
}

void ThumbnailPreview::OnLoaded(const void* key, const QImage& image, int done, int total) {
  if (!image.isNull()) rows_->SetThumbnail(static_cast<const CSrcItem*>(key), Framed(image));
  if (meter_) meter_->setValue(done);
  if (done == total) EndMeterAndStatus();
}

void ThumbnailPreview::EndMeterAndStatus() {
  if (meter_) {
    QProgressDialog* meter = meter_;
    meter_ = nullptr;
    meter->disconnect(this);
    meter->hide();
    meter->deleteLater();
  }
  if (statusShown_) {
    statusShown_ = false;
    ZEB_UpdateStatusText(kPromptPane, "");
  }
}

bool ThumbnailPreview::eventFilter(QObject* watched, QEvent* event) {
  const bool escape = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
                      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
  if (!escape || !Loading()) return QObject::eventFilter(watched, event);
  event->accept();
  if (event->type() == QEvent::KeyPress) Stop();
  return true;
}
