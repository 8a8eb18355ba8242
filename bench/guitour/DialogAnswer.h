// Typed answers to dialogs, given as a person gives them: the text typed into the field, a look that the
// dialog took it (no completion list open over it, the dialog reads what was typed), then the dialog's own
// accept button; a dialog that stays up is looked at again and pressed again, within a bound.
#pragma once

#include <QString>
#include <functional>

class QAbstractButton;
class QFileDialog;
class QLineEdit;
class QWidget;

namespace tour {

struct TypedAnswer {
  QLineEdit* field = nullptr;
  // What is typed, asked afresh each time the field is typed into (a dialog that opened a folder on the
  // way is answered from there).
  std::function<QString()> text;
  QAbstractButton* accept = nullptr;
  // The dialog shows it has taken the text (null: the field holding it whole, no completion list open, is
  // enough).
  std::function<bool()> taken;
  // The field is left with Tab before accept is pressed (a dialog that takes the text as it is left).
  bool leaveField = false;
};

// The dialog's own accept button (OK, Open, Save: the accept role of its button box), or null.
QAbstractButton* AcceptButton(QWidget* dialog);

// Types the answer and presses accept until the dialog closes or timeoutMs pass. Empty when the dialog
// closed; else what kept it up: its caption and texts, the field's text and the widget with the focus.
QString GiveAnswer(QWidget* dialog, const TypedAnswer& answer, int timeoutMs = 15000);

// A file dialog answered with path: typed into its name field (the bare name when the dialog shows the
// file's folder) and taken when the dialog answers path. Its list may keep a folder typed on the way
// chosen: the press opens that folder, as a person sees it open, types the name there and presses again.
QString GiveFileName(QFileDialog* dialog, const QString& path, int timeoutMs = 15000);

}  // namespace tour
