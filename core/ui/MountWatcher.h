// Notices devices and media coming and going by watching the mount table (/proc/self/mountinfo) and the
// SCSI layer's count of medium changes the mount table never shows (the CD-ROM emulator's) on a timer;
// each change calls the handler once on the GUI thread. A handler that cannot take the change now (the
// recorder is busy) answers false, and the change is reported again on a later poll.
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QTimer;

class MountWatcher : public QObject {
  Q_OBJECT

 public:
  explicit MountWatcher(std::function<bool()> onChange, QObject* parent = nullptr,
                        std::string table = "/proc/self/mountinfo", int intervalMs = 2000);
  // Reads the table and the count now and calls the handler when either differs from the last reading.
  void Poll();

 private:
  std::string Read() const;

  std::function<bool()> onChange_;
  std::string table_;
  std::string last_;
  unsigned lastMediumChanges_ = 0;
  QTimer* timer_ = nullptr;
};
