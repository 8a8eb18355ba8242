// Input as a person gives it: keys and clicks on real widgets, menus opened from the keyboard, drops
// delivered the way a drag ends, and waits that keep the event loop running.
#pragma once

#include <QString>
#include <QPoint>
#include <functional>
#include <memory>

class QAbstractButton;
class QAbstractItemView;
class QMenu;
class QMimeData;
class QModelIndex;
class QWidget;

namespace tour {

// Runs the event loop until done() holds or timeoutMs pass; answers done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs);
void Pause(int ms);

// The modal window on top (a dialog or message box), or null.
QWidget* TopModal();
// Runs action on the next modal window for which match() holds, from the event loop, once.
// Answers a flag that turns true when the action ran.
std::shared_ptr<bool> WhenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> action,
                                int timeoutMs = 20000);

// Opens a main-menu popup with Alt and its mnemonic, walks down to the item of command id with the arrow
// keys and presses Return. False when the popup or an enabled item is not there.
bool ChooseMenuItem(QWidget* mainWindow, int popupNumber, unsigned commandId);
// The same in a popup of the menu bar given by itself (a job's popup).
bool ChooseMenuItem(QWidget* mainWindow, QMenu* popup, unsigned commandId);

void Click(QWidget* widget, const QPoint& at);
void ClickItem(QAbstractItemView* view, const QModelIndex& index, bool doubleClick = false);
void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A check box or radio button clicked on its box when it is not in the state wanted (and can be clicked).
void SetChecked(bool checked, QAbstractButton* button);
// Selects all text of a line edit and types text.
void TypeInto(QWidget* lineEdit, const QString& text);
// Presses the dialog's button whose text (without '&') is text; false when none.
bool PressButton(QWidget* dialog, const QString& text);

// Drops mime data the way a drag ends over the widget at the global point: enter, move, drop on the
// deepest widget there that takes drops. True when the drop was accepted.
bool DropAt(const QPoint& global, QMimeData* data);

// A picture of the window (with its modal windows drawn over it) saved as PNG.
bool Shoot(QWidget* window, const QString& path);

}  // namespace tour
