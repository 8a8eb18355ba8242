// The source browser's preview loading: the thumbnails of the shown file rows are made in the rows' order
// and replace the rows' icons as they come. More than 50 rows show the meter "Loading thumbnails", and the
// status bar asks for ESC while the loading runs. Escape in the browser, Escape or Cancel in the meter,
// another container and leaving the preview end it with the thumbnails loaded so far.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>

class QImage;
class QWidget;
class SourceRowsModel;
class ThumbnailLoader;

class ThumbnailPreview : public QObject {
  Q_OBJECT

 public:
  // More rows than this show the meter.
  static constexpr int kMeterAbove = 50;
  // Width and height a thumbnail is fitted into.
  static constexpr int kSide = 96;

  ThumbnailPreview(SourceRowsModel* rows, QWidget* browser);
  ~ThumbnailPreview() override;

  // Escape pressed in this widget ends the loading.
  void Watch(QWidget* widget);
  // Loads the thumbnails of the model's current rows.
  void Start();
  void Stop();
  bool Loading() const;
  // The meter while it is shown, else null.
  QProgressDialog* Meter() const { return meter_; }
  // A loaded picture as the row shows it: centred on a clear kSide square.
  static QImage Framed(const QImage& image);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnLoaded(const void* key, const QImage& image, int done, int total);
  void EndMeterAndStatus();

  SourceRowsModel* rows_;
  QWidget* browser_;
  ThumbnailLoader* loader_;
  QPointer<QProgressDialog> meter_;
  bool statusShown_ = false;
};
