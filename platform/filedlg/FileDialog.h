// The program's file dialogs: Qt's own dialog (never the desktop's), whose list names a file's type and
// icon by its name alone. Reading a file to tell its type would block on files that never end (/proc/kmsg
// and the like) and hold the dialog, and the program, for good.
#pragma once

#include <QFileDialog>
#include <QString>

class QFileSystemModel;
class QWidget;

namespace filedlg {

// Every file dialog of the program goes through this right after it is made, before it is shown.
void ListByName(QFileDialog& dialog);
// The same for a file system model of a window of the program's own.
void ListByName(QFileSystemModel& model);

// The open and save questions in place of Qt's static ones: the chosen path, or empty when cancelled.
QString ChooseFileToOpen(QWidget* parent, const QString& caption, const QString& start, const QString& filter = {});
QString ChooseFileToSave(QWidget* parent, const QString& caption, const QString& start, const QString& filter = {},
                         QFileDialog::Options options = {});

}  // namespace filedlg
