// "Select File": the files of the root in one file system's names, for the volume descriptor's copyright,
// abstract and bibliography fields.
#pragma once

#include <QDialog>

#include "wintypes.h"

class CFsDirEntry;
class QListWidget;

class CSelectFileDlg : public QDialog {
  Q_OBJECT

 public:
  // current: the field's text, whose row is selected when the root has it.
  CSelectFileDlg(const CFsDirEntry* root, bool joliet, const CString& current, QWidget* parent = nullptr);
  int DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }
  QListWidget* List() const { return list_; }
  CString m_strResult;

 private:
  void Ok();
  QListWidget* list_ = nullptr;
};
