// "Import or Copy?": the recorder's drive was dropped on a data project. Ends with 6 (Import), 7 (Copy)
// or IDCANCEL (Abort, also when closed).
#pragma once

#include <QDialog>

#include "wintypes.h"

class QPushButton;

class CImportOrCopyDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 275 };

  explicit CImportOrCopyDlg(QWidget* parent = nullptr);
  int DoModal() { return exec(); }

  QPushButton* ImportButton() const { return import_; }
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* AbortButton() const { return abort_; }

 private:
  QPushButton* import_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* abort_ = nullptr;
};

// Installs the dialog as the data-disc job's "Import or Copy?" question.
void RegisterImportOrCopyDialog();
