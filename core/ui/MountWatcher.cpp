#include "MountWatcher.h"

#include <QTimer>
#include <fstream>
#include <sstream>

#include "ScsiBus.h"

MountWatcher::MountWatcher(std::function<bool()> onChange, QObject* parent, std::string table, int intervalMs)
    : QObject(parent), onChange_(std::move(onChange)), table_(std::move(table)) {
  last_ = Read();
  lastMediumChanges_ = aspi::MediumChanges();
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &MountWatcher::Poll);
  timer_->start(intervalMs);
}

std::string MountWatcher::Read() const {
  std::ifstream in(table_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void MountWatcher::Poll() {
  std::string now = Read();
  const unsigned mediumChanges = aspi::MediumChanges();
  if (now == last_ && mediumChanges == lastMediumChanges_) return;
  if (onChange_ && !onChange_()) return;  // not taken: the next poll reports it again
  last_ = std::move(now);
  lastMediumChanges_ = mediumChanges;
}
