#include "ModalPilot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "Driver.h"

namespace tour {

QString WindowText(QWidget* window) {
  QStringList parts{window->windowTitle()};
  for (QLabel* label : window->findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty()) parts << label->text();
  for (QLineEdit* edit : window->findChildren<QLineEdit*>())
    if (edit->isVisible() && !edit->text().isEmpty()) parts << "[" + edit->text() + "]";
  return parts.join(" | ");
}

ModalPilot::ModalPilot(int settleMs) : timer_(new QTimer), settleMs_(settleMs) {
  timer_->setInterval(50);
  QObject::connect(timer_, &QTimer::timeout, [this] { Look(); });
  timer_->start();
}

ModalPilot::~ModalPilot() { delete timer_; }

void ModalPilot::Set(std::vector<Handler> handlers) {
  handlers_ = std::move(handlers);
  unexpected_.clear();
}

// Never waits: a modal loop that starts inside this slot (a worker's box coming up) would hold the timer,
// which Qt does not fire again while its slot runs, and nobody would answer that box. The window is
// answered from a timer of its own once it has been on top for the settling time.
void ModalPilot::Look() {
  QWidget* modal = TopModal();
  if (!modal || modal == handled_) return;
  if (modal != seen_) {
    seen_ = modal;
    seenFor_.start();
    return;
  }
  if (seenFor_.elapsed() < settleMs_) return;
  handled_ = modal;
  QPointer<QWidget> target = modal;
  QTimer::singleShot(0, timer_, [this, target] {
    if (target && TopModal() == target)
      Answer(target);
    else if (handled_ == target)
      handled_ = nullptr;  // another window came up first: this one is looked at again when it is on top
  });
}

void ModalPilot::Answer(QWidget* modal) {
  QPointer<QWidget> guard = modal;
  const auto handlers = handlers_;
  bool taken = false;
  for (const Handler& handler : handlers)
    if ((taken = handler(modal))) break;
  if (!taken && guard) {
    unexpected_ << WindowText(modal);
    QTest::keyClick(modal, Qt::Key_Escape);
    // A question without Cancel (Yes/No, Abort/Retry/Ignore) ignores Escape: its No or Abort ends it, so the
    // step fails at once instead of the whole tour waiting for the box.
    if (guard && TopModal() == guard && !PressButton(guard, "No")) PressButton(guard, "Abort");
  }
}

}  // namespace tour
