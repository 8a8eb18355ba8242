// Thumbnails of files, made on a worker in the order given: pictures through Qt's image readers, videos as
// a frame from their first seconds. Each file's result reaches the GUI thread as it is made; Stop ends the
// loading, and nothing of it arrives after.
#pragma once

#include <QImage>
#include <QObject>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The thumbnail of a picture or video file, fitted into side x side; null for other files and for names
// that are not regular files. Any thread.
QImage MakeFileThumbnail(const std::string& path, int side);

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
