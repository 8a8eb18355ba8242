// The folder picker: a tree of folders with a free-space line for the selection; with mustBeWritable,
// OK is disabled while the selected folder cannot be written.
#pragma once

#include <QDialog>

#include "wintypes.h"

class QDialogButtonBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

class CFolderPickerDlg : public QDialog {
  Q_OBJECT

 public:
  CFolderPickerDlg(QWidget* parent, const CString& title, const CString& initialFolder, BOOL mustBeWritable);

  // Selects a folder as the user would.
  void SelectFolder(const CString& folder);
  CString SelectedFolder() const { return selected_; }
  QString StatusText() const;
  QPushButton* OkButton() const;

 private:
  void OnSelectionChanged(const QString& path);

  QFileSystemModel* model_ = nullptr;
  QTreeView* tree_ = nullptr;
  QLabel* status_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  CString selected_;
  QString initial_;  // kept in view while the folders above it are read
  BOOL mustBeWritable_ = FALSE;
};

// The free-space line for a folder: string 278 with the mount point for a local file system, string 181
// with the mount point for a network one; empty when the free space cannot be read.
CString FolderFreeSpaceText(const CString& folder);

// Shows the picker; 1 and the folder (without a trailing separator) when it is chosen, or when the
// picker is cancelled (the initial folder then, without its trailing separator); 0 and the folder
// unchanged when mustBeWritable is set and that folder cannot be written.
BOOL BrowseForFolder(QWidget* parent, CString& folder, UINT titleId, BOOL mustBeWritable);
// The same on a 1024-byte buffer (at most 1023 characters are copied back).
BOOL BrowseForFolderSz(QWidget* parent, char* folder, UINT titleId, BOOL mustBeWritable);

// The folder field check of a dialog: when saving, the field's text is checked (DDV_WritableFolder of
// the core) and taken into folder; on failure the field gets the focus. FALSE fails the exchange.
BOOL DDV_WritableFolder(BOOL saveAndValidate, QLineEdit* edit, CString& folder);
