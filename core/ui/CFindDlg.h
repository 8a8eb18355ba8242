// "Find": asks for the text to look for. "Find Next" ends the dialog with IDOK; it is usable while the
// field holds at least one character (checked on every change of the field).
#pragma once

#include <QDialog>

#include "wintypes.h"

class QLineEdit;
class QPushButton;

class CFindDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 326 };

  explicit CFindDlg(QWidget* parent = nullptr);

  CString m_strFind;

  int DoModal();
  QLineEdit* Field() const { return field_; }
  QPushButton* FindNextButton() const { return findNext_; }

 public slots:
  void accept() override;  // IDOK
  void reject() override { done(IDCANCEL); }

 private:
  QLineEdit* field_ = nullptr;
  QPushButton* findNext_ = nullptr;
};
