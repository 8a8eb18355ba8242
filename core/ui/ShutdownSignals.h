// SIGTERM and SIGINT start the program's orderly close, the one of File → Exit, instead of ending it at
// once: the signal handler only writes a byte into a pipe whose other end the GUI thread watches. The
// close then runs on the GUI thread; it is tried again shortly while it cannot start yet (a modal window
// still ending, the main window not up).
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;
class QTimer;

class ShutdownSignals : public QObject {
 public:
  // close: starts the orderly close; answers false when it cannot start yet (tried again shortly).
  explicit ShutdownSignals(std::function<bool()> close, QObject* parent = nullptr);
  // The signals get their default handling back.
  ~ShutdownSignals() override;
  ShutdownSignals(const ShutdownSignals&) = delete;
  ShutdownSignals& operator=(const ShutdownSignals&) = delete;

  bool Installed() const { return notifier_ != nullptr; }

 private:
  void OnSignal();
  void TryClose();

  std::function<bool()> close_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* retry_ = nullptr;
};
