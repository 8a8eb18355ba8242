/*
 * Sets up Qt file dialogs and file system models with the shared name-only icon provider, and asks
 * for one path to open or save. Both choosers pass their dialog through ListByName before setting
 * its mode, then Ask runs it modally.
 */
#include "FileDialog.h"

#include <QFileSystemModel>

#include "NameOnlyIconProvider.h"

namespace filedlg {

void ListByName(QFileDialog& dialog) {
  // The desktop's dialog lists files its own way: only Qt's takes the provider.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setIconProvider(&SharedNameOnlyIconProvider());
}

void ListByName(QFileSystemModel& model) { model.setIconProvider(&SharedNameOnlyIconProvider()); }

namespace {

QString Ask(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  // Accepting with nothing selected answers the same empty string as cancelling.
  return files.isEmpty() ? QString() : files.front();
}

}  // namespace

QString ChooseFileToOpen(QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
  QFileDialog dialog(parent, caption, start, filter);
  ListByName(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return Ask(dialog);
}

QString ChooseFileToSave(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
                         QFileDialog::Options options) {
  QFileDialog dialog(parent, caption, start, filter);
  ListByName(dialog);
  // Added to the options already set: setOptions replaces the whole set, and the caller's options
  // alone would switch DontUseNativeDialog off again.
  dialog.setOptions(dialog.options() | options);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  return Ask(dialog);
}

}  // namespace filedlg
