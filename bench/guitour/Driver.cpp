/*
 * Simulates a user by sending key, mouse and drag events to live widgets and running the event
 * loop until the result shows. Polling underlies the rest: the menu code waits for the window to
 * activate and the popup to appear before it sends the next key. A modal dialog can block the call
 * that opened it, so its answer has to be armed beforehand on a timer that the dialog's own loop
 * keeps firing. Failures come back as false or an unset flag.
 */
#include "Driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace tour {

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0, and events handled in the last round still count.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qSleep(5);
  }
  return true;
}

void Pause(int ms) { QTest::qWait(ms); }

QWidget* TopModal() {
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal->isVisible() ? modal : nullptr;
}

// The timer has no parent and deletes itself on either way out. The flag turns true once a window
// matches, before the pause and the action, so it does not tell that the action has finished.
std::shared_ptr<bool> WhenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> action,
                                int timeoutMs) {
  auto ran = std::make_shared<bool>(false);
  auto timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  timer->setInterval(30);
  QObject::connect(timer, &QTimer::timeout, [timer, ran, match, action, clock, timeoutMs] {
    QWidget* modal = TopModal();
    if (modal && match(modal)) {
      // Stopped first because the pause and the action can run the event loop. Deletion is
      // deferred since this lambda is still being called from the timer's signal.
      timer->stop();
      timer->deleteLater();
      *ran = true;
      Pause(150);  // the window settles as a person would see it
      action(modal);
      return;
    }
    if (clock->elapsed() > timeoutMs) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
  return ran;
}

namespace {

// "Re&cord" gives 'C': upper case, because Qt's key codes for Latin letters are the upper-case
// ones. No '&', or one at the very end, gives a null QChar.
QChar Mnemonic(const QString& text) {
  const int amp = text.indexOf('&');
  return amp >= 0 && amp + 1 < text.size() ? text[amp + 1].toUpper() : QChar();
}

}  // namespace

bool ChooseMenuItem(QWidget* mainWindow, int popupNumber, unsigned commandId) {
  auto* bar = mainWindow->findChild<QMenuBar*>();
  auto* popup = bar ? bar->findChild<QMenu*>(QString("popup%1").arg(popupNumber)) : nullptr;
  return popup && ChooseMenuItem(mainWindow, popup, commandId);
}

bool ChooseMenuItem(QWidget* mainWindow, QMenu* popup, unsigned commandId) {
  auto* bar = mainWindow->findChild<QMenuBar*>();
  if (!bar) return false;
  const QChar letter = Mnemonic(popup->title());
  // After a modal box the offscreen platform gives no window the focus back, as a window manager
  // would: bring the main window forward first, as a click on it does.
  if (!mainWindow->isActiveWindow()) {
    mainWindow->activateWindow();
    WaitFor([mainWindow] { return mainWindow->isActiveWindow(); }, 2000);
  }
  if (!letter.isNull()) QTest::keyClick(mainWindow, Qt::Key(letter.unicode()), Qt::AltModifier);
  // A title without a mnemonic, or a pane's button with the same one (the key is ambiguous then): the
  // title is clicked.
  if (!WaitFor([popup] { return popup->isVisible(); }, 500))
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(popup->menuAction()).center());
  if (!WaitFor([popup] { return popup->isVisible(); }, 2000)) return false;
  QAction* target = popup->findChild<QAction*>(QString("cmd%1").arg(commandId));
  if (!target || !target->isEnabled() || !target->isVisible()) {
    QTest::keyClick(popup, Qt::Key_Escape);
    QTest::keyClick(bar, Qt::Key_Escape);
    return false;
  }
  // The bound ends the walk if the target can't be reached: with 5 actions, at most 6 presses. An
  // item found inside a submenu is such a case, as the search above is recursive.
  for (int i = 0; i < popup->actions().size() + 1 && popup->activeAction() != target; ++i)
    QTest::keyClick(popup, Qt::Key_Down);
  if (popup->activeAction() != target) {
    QTest::keyClick(popup, Qt::Key_Escape);
    return false;
  }
  // If the command opens a blocking dialog, this call returns only after that dialog closes, so
  // whatever answers it must be set up before.
  QTest::keyClick(popup, Qt::Key_Return);
  return true;
}

void Click(QWidget* widget, const QPoint& at) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }

void ClickItem(QAbstractItemView* view, const QModelIndex& index, bool doubleClick) {
  // Scrolling comes first: the rectangle is in viewport coordinates and would lie outside the view
  // for an item out of sight.
  view->scrollTo(index);
  const QPoint at = view->visualRect(index).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  if (doubleClick) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(widget, Qt::Key(key), modifiers);
}

// The click lands near the left edge, at (6, 10) for a button 20 high, because the middle of a
// wide check box can miss its clickable part.
void SetChecked(bool checked, QAbstractButton* button) {
  if (button && button->isVisible() && button->isEnabled() && button->isChecked() != checked)
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Real keys rather than setText, so that validators, completers and textEdited handlers react.
// Backspace empties the field even when text is empty.
void TypeInto(QWidget* lineEdit, const QString& text) {
  lineEdit->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(lineEdit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(lineEdit, Qt::Key_Backspace);
  QTest::keyClicks(lineEdit, text);
}

bool PressButton(QWidget* dialog, const QString& text) {
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || !button->isEnabled()) continue;
    if (QString(button->text()).remove('&') == text) {
      QTest::mouseClick(button, Qt::LeftButton);
      return true;
    }
  }
  return false;
}

bool DropAt(const QPoint& global, QMimeData* data) {
  QWidget* widget = QApplication::widgetAt(global);
  while (widget && !widget->acceptDrops()) widget = widget->parentWidget();
  if (!widget) return false;
  const QPoint local = widget->mapFromGlobal(global);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(local, actions, data, Qt::LeftButton, {});
  QApplication::sendEvent(widget, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(local, actions, data, Qt::LeftButton, {});
  QApplication::sendEvent(widget, &move);
  // A refused move ends with a leave event, so the widget can undo what it showed on enter.
  if (!move.isAccepted()) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(widget, &leave);
    return false;
  }
  QDropEvent drop(QPointF(local), actions, data, Qt::NoButton, {});
  QApplication::sendEvent(widget, &drop);
  return drop.isAccepted();
}

bool Shoot(QWidget* window, const QString& path) {
  QPixmap picture = window->grab();
  QPainter painter(&picture);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top == window || !top->isVisible() || !top->isWindow()) continue;
    if (!(top->windowType() == Qt::Dialog || top->isModal() || top->windowType() == Qt::Popup)) continue;
    // Screen position turned into picture position: a dialog at (300, 200) over a window at (100,
    // 50) is drawn at (200, 150).
    const QPoint at = top->frameGeometry().topLeft() - window->geometry().topLeft();
    painter.drawPixmap(at, top->grab());
  }
  painter.end();
  return picture.save(path, "PNG");
}

}  // namespace tour
