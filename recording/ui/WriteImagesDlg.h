// "Write Image Files": before a write that builds track image files, whether they are kept, where and
// under which names, and whether a project that records them again later is written. Edits the write's
// names in place on OK.
#pragma once

#include <QDialog>

#include "WriteJob.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CWriteImagesDlg : public QDialog {
 public:
  CWriteImagesDlg(WriteImagesRequest& request, QWidget* parent = nullptr);

  QCheckBox* KeepBox() const { return keep_; }
  QLineEdit* FolderEdit() const { return folder_; }
  QTreeWidget* List() const { return list_; }
  QPushButton* RenameButton() const { return rename_; }
  QCheckBox* ProjectBox() const { return project_; }
  QLabel* ProjectNote() const { return projectNote_; }  // what the project file is for
  QLineEdit* ProjectEdit() const { return projectFile_; }
  // The folder edit's new text taken (as when it loses the focus).
  void ApplyFolder();

  void accept() override;

 private:
  void Fill();
  void ApplyKeep();
  void RenameDone(QTreeWidgetItem* item, int column);

  WriteImagesRequest& request_;
  CString folderShown_;
  QCheckBox* keep_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QPushButton* browse_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* rename_ = nullptr;
  QCheckBox* project_ = nullptr;
  QLabel* projectNote_ = nullptr;
  QLineEdit* projectFile_ = nullptr;
  QPushButton* projectBrowse_ = nullptr;
};

// Installs the dialog as the write's Write Image Files question.
void RegisterWriteImagesDialog();
