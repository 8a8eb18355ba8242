#include "ThumbnailLoader.h"

#include <unistd.h>

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>

#include "RegularFile.h"
#include "VideoStill.h"

namespace {

std::atomic<std::chrono::milliseconds::rep> g_budget{kThumbnailBudget.count()};

QImage PictureThumbnail(QFile& file, int side) {
  QImageReader reader(&file);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return {};
  reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  return reader.read();
}

QImage VideoThumbnail(const std::string& path, int side, std::chrono::steady_clock::time_point deadline) {
  video::Still still;
  if (!video::ReadVideoStill(path, side, still, deadline)) return {};
  return QImage(still.rgb.data(), still.width, still.height, still.stride, QImage::Format_RGB888).copy();
}

}  // namespace

void SetThumbnailBudget(std::chrono::milliseconds budget) { g_budget = budget.count(); }

QImage MakeFileThumbnail(const std::string& path, int side, std::chrono::steady_clock::time_point deadline) {
  RegularFileStatus status;
  const int fd = OpenRegularFile(path.c_str(), &status);
  if (fd < 0) return {};
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return {};
  }
  const QString kind = QMimeDatabase().mimeTypeForFileNameAndData(QString::fromStdString(path), &file).name();
  file.seek(0);
  if (kind.startsWith("image/")) return PictureThumbnail(file, side);
  if (kind.startsWith("video/")) return VideoThumbnail(path, side, deadline);
  return {};
}

ThumbnailLoader::ThumbnailLoader(QObject* parent) : QObject(parent) {}

ThumbnailLoader::~ThumbnailLoader() {
  Stop();
  if (worker_.joinable()) worker_.join();
}

void ThumbnailLoader::Stop() {
  stop_ = true;
  ++generation_;
  running_ = false;
}

void ThumbnailLoader::Start(std::vector<Source> sources, int side) {
  Stop();
  if (worker_.joinable()) worker_.join();  // it ends after the file it is at
  stop_ = false;
  running_ = !sources.empty();
  if (!running_) return;
  const unsigned generation = generation_;
  worker_ = std::thread([this, sources = std::move(sources), side, generation] {
    const int total = int(sources.size());
    for (int i = 0; i < total && !stop_; ++i) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_budget.load());
      const QImage image = MakeFileThumbnail(sources[size_t(i)].path, side, deadline);
      const void* key = sources[size_t(i)].key;
      QMetaObject::invokeMethod(
          this, [this, generation, key, image, i, total] { Deliver(generation, key, image, i + 1, total); },
          Qt::QueuedConnection);
    }
  });
}

void ThumbnailLoader::Deliver(unsigned generation, const void* key, const QImage& image, int done, int total) {
  if (generation != generation_) return;  // stopped since
  if (done == total) running_ = false;
  emit loaded(key, image, done, total);
}
