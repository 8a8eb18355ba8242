#include "DialogAnswer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "Driver.h"
#include "ModalPilot.h"

namespace tour {
namespace {

QWidget* OpenCompletionList(QLineEdit* field) {
  QCompleter* completer = field->completer();
  QWidget* list = completer ? completer->popup() : nullptr;
  return list && list->isVisible() ? list : nullptr;
}

QString Describe(QWidget* dialog, QLineEdit* field) {
  QWidget* focus = QApplication::focusWidget();
  const QString focusName = !focus ? QString("nothing")
                            : QString("%1 \"%2\"").arg(focus->metaObject()->className(), focus->objectName());
  return QString("%1 stayed up: %2; field [%3]%4; focus on %5")
      .arg(dialog->metaObject()->className(), WindowText(dialog), field->text(),
           OpenCompletionList(field) ? ", completion list open" : "", focusName);
}

}  // namespace

QAbstractButton* AcceptButton(QWidget* dialog) {
  for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
    for (QAbstractButton* button : box->buttons())
      if (box->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isVisible()) return button;
  return nullptr;
}

QString GiveAnswer(QWidget* dialog, const TypedAnswer& answer, int timeoutMs) {
  QPointer<QWidget> guard = dialog;
  QLineEdit* field = answer.field;
  QString typed;
  auto closed = [&guard] { return !guard || !guard->isVisible(); };
  auto taken = [&] {
    return field->text() == typed && !OpenCompletionList(field) && (!answer.taken || answer.taken());
  };
  QElapsedTimer clock;
  clock.start();
  bool type = true;
  QString stuck;
  while (!closed() && clock.elapsed() < timeoutMs) {
    if (type) {
      // Typed into the window in front, as a person types. The offscreen platform leaves a dialog inactive
      // after a list closed over it, where a window manager would give it the focus back; its field then
      // does not have the focus and the file dialog no longer follows the typing with its choice.
      if (!guard->isActiveWindow()) {
        guard->activateWindow();
        WaitFor([&] { return closed() || guard->isActiveWindow(); }, 2000);
      }
      typed = answer.text();
      TypeInto(field, typed);
      if (answer.leaveField) QTest::keyClick(field, Qt::Key_Tab);
      type = false;
    }
    // A completion list over the field takes the keys: Escape closes it, as it does for a person.
    if (QWidget* list = OpenCompletionList(field)) QTest::keyClick(list, Qt::Key_Escape);
    const bool ready = WaitFor([&] { return closed() || taken(); }, 2000);
    if (closed()) break;
    stuck = Describe(dialog, field);
    // Not taken: typed afresh. Taken: accept pressed; the dialog hides as it takes the answer, one that
    // stays up has opened something on the way and is looked at again.
    if (ready && answer.accept->isEnabled()) QTest::mouseClick(answer.accept, Qt::LeftButton);
    if (WaitFor(closed, 200)) break;
    if (!ready || field->text() != typed || answer.text() != typed) type = true;
  }
  return closed() ? QString() : stuck.isEmpty() ? Describe(dialog, field) : stuck;
}

QString GiveFileName(QFileDialog* dialog, const QString& path, int timeoutMs) {
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  QAbstractButton* accept = AcceptButton(dialog);
  if (!name || !accept) return "the file dialog has no name field or no accept button: " + WindowText(dialog);
  const QString wanted = QDir::cleanPath(path);
  const QString folder = QFileInfo(wanted).path();
  auto text = [dialog, wanted, folder] {
    return QDir::cleanPath(dialog->directory().absolutePath()) == folder ? QFileInfo(wanted).fileName() : wanted;
  };
  // What the dialog answers is the typed file, or folders on its way that the press opens.
  auto taken = [dialog, wanted] {
    const QStringList chosen = dialog->selectedFiles();
    for (const QString& file : chosen) {
      const QString clean = QDir::cleanPath(file);
      if (clean != wanted && !(wanted.startsWith(clean + "/") && QFileInfo(clean).isDir())) return false;
    }
    return !chosen.isEmpty();
  };
  const QString stuck = GiveAnswer(dialog, {name, text, accept, taken}, timeoutMs);
  return stuck.isEmpty() ? stuck : stuck + "; the dialog answers " + dialog->selectedFiles().join(", ");
}

}  // namespace tour
