// Thumbnails of files, made on a worker in the order given: pictures through Qt's image readers, videos as
// a frame from their first seconds. Each file's result reaches the GUI thread as it is made; Stop ends the
// loading, and nothing of it arrives after.
#pragma once

#include <QImage>
#include <QObject>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// The thumbnail of a picture or video file, fitted into side x side; null for other files, for names
// that are not regular files and for a video that gives no frame before the deadline. Any thread.
QImage MakeFileThumbnail(const std::string& path, int side,
                         std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// The time the loader gives one file: a video that gives no frame within it gets no thumbnail, so one
// file cannot hold the list. Tests shorten it.
inline constexpr std::chrono::milliseconds kThumbnailBudget{2000};
void SetThumbnailBudget(std::chrono::milliseconds budget);

class ThumbnailLoader : public QObject {
  Q_OBJECT

 public:
  struct Source {
    const void* key = nullptr;
    std::string path;
  };

  explicit ThumbnailLoader(QObject* parent = nullptr);
  ~ThumbnailLoader() override;

  // Stops a running loading and starts one over these files (GUI thread).
  void Start(std::vector<Source> sources, int side);
  void Stop();
  bool Running() const { return running_; }

 signals:
  // One file done (image null when it has no thumbnail), done of total; the last one ends the loading.
  void loaded(const void* key, const QImage& image, int done, int total);

 private:
  void Deliver(unsigned generation, const void* key, const QImage& image, int done, int total);

  std::thread worker_;
  std::atomic<bool> stop_{false};
  unsigned generation_ = 0;  // GUI thread only
  bool running_ = false;
};
