// Drives modal dialogs in tests: once a top-level widget of the wanted type is shown, the action runs
// on it (from the dialog's own modal loop).
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "QtText.h"
#include "ResStrings.h"

template <typename Dialog>
void WhenShown(std::function<void(Dialog*)> action) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<Dialog*>(w); dialog && dialog->isVisible()) {
        timer->stop();
        timer->deleteLater();
        action(dialog);
        return;
      }
    }
  });
  timer->start();
}

// Presses a key on a widget (Escape, Return …).
inline void PressKey(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// Chooses a language for the lifetime of the object.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(const std::string& language) : old_(GetResourceLanguage()) {
    SetResourceLanguage(language);
  }
  ~ScopedLanguage() { SetResourceLanguage(old_); }

 private:
  std::string old_;
};

