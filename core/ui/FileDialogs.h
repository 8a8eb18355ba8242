// The program's file dialogs with a panel of their own beside the file list:
// - FileOpen: File Open, with a read-only preview of the selected project file or disc image;
// - FileSave: Save As and the image file name, with the project's description and, where the caller
//   asks for it, a check box.
// Both are Qt's own (non-native) file dialogs, so the panel can sit inside them.
#pragma once

#include <QFileDialog>
#include <functional>

#include "wintypes.h"

class QCheckBox;
class QLineEdit;
class QTextEdit;

class FileOpen : public QFileDialog {
  Q_OBJECT

 public:
  // fileName: an existing folder starts the dialog there; else the folder part of the name, when it
  // exists. The name field starts empty either way. filter: "Text|pattern|…||".
  FileOpen(const CString& fileName, const CString& filter, QWidget* parent = nullptr);
  QTextEdit* Preview() const { return preview_; }
  // The preview of a path (what the panel shows when that file is selected).
  void ShowPreview(const QString& path);

 private:
  QTextEdit* preview_ = nullptr;
};

class FileSave : public QFileDialog {
  Q_OBJECT

 public:
  // checkText empty: no check box. The description and check state are set before exec and read after.
  FileSave(const CString& fileName, const CString& defaultExtension, const CString& filter,
           const CString& checkText = {}, QWidget* parent = nullptr);
  CString m_strDescription;
  BOOL m_bCheck = FALSE;
  int DoModal();
  QLineEdit* DescriptionField() const { return description_; }
  QCheckBox* CheckBox() const { return check_; }
  // The name of the file a chosen name writes (an extension added): the dialog takes it before it asks
  // whether an existing file is to be replaced, so the question names the file written.
  void SetSaveName(std::function<CString(const CString&)> saveName) { saveName_ = std::move(saveName); }
  void accept() override;

 private:
  std::function<CString(const CString&)> saveName_;
  QLineEdit* description_ = nullptr;
  QCheckBox* check_ = nullptr;
};
