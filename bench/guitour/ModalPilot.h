// Answers the modal windows of a tour step: each window goes to the first handler that takes it; a window
// no handler takes is written down with its text and closed with Escape (a box that ignores Escape with its
// No or Abort), and the step fails.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QTimer;
class QWidget;

namespace tour {

// The caption and the visible label texts of a window, for the log.
QString WindowText(QWidget* window);

class ModalPilot {
 public:
  using Handler = std::function<bool(QWidget* modal)>;  // true: handled
  // settleMs: how long a window is on top before it is answered, as a person takes a look first.
  ModalPilot() : ModalPilot(200) {}
  explicit ModalPilot(int settleMs);
  ~ModalPilot();
  void Set(std::vector<Handler> handlers);
  // Texts of the windows nobody took since the last Set.
  const QStringList& Unexpected() const { return unexpected_; }

 private:
  void Look();
  void Answer(QWidget* modal);
  QTimer* timer_;
  int settleMs_;
  std::vector<Handler> handlers_;
  QStringList unexpected_;
  QPointer<QWidget> seen_;     // the window on top and since when
  QElapsedTimer seenFor_;
  QPointer<QWidget> handled_;  // the window last handed to a handler
};

}  // namespace tour
