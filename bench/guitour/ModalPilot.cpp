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

ModalPilot::ModalPilot() : timer_(new QTimer) {
  timer_->setInterval(50);
  QObject::connect(timer_, &QTimer::timeout, [this] { Look(); });
  timer_->start();
}

ModalPilot::~ModalPilot() { delete timer_; }

void ModalPilot::Set(std::vector<Handler> handlers) {
  handlers_ = std::move(handlers);
  unexpected_.clear();
}

void ModalPilot::Look() {
  QWidget* modal = TopModal();
  if (!modal || modal == busy_) return;
  busy_ = modal;
  Pause(200);  // the window is drawn and settles as a person would see it
  if (TopModal() == modal) {
    bool taken = false;
    const auto handlers = handlers_;
    for (const Handler& handler : handlers)
      if ((taken = handler(modal))) break;
    if (!taken) {
      unexpected_ << WindowText(modal);
      QTest::keyClick(modal, Qt::Key_Escape);
    }
  }
  busy_ = nullptr;
}

}  // namespace tour
