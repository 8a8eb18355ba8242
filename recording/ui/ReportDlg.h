// The report dialog: shows a text (such as the several recorders' result log at the end of a write) and,
// when "Save Report" is checked, saves it on Close under a name the user picks, proposing a file name.
// While it is open the desktop does not mount an inserted disc on its own.
#pragma once

#include <QDialog>

#include "wintypes.h"

class QCheckBox;
class QPushButton;
class QTextEdit;

class CReportDlg : public QDialog {
 public:
  CReportDlg(QWidget* parent, const CString& text, const CString& fileName);
  ~CReportDlg() override;

  QTextEdit* Text() const { return text_; }
  QCheckBox* SaveBox() const { return save_; }
  QPushButton* CloseButton() const { return close_; }

  void accept() override;

 private:
  // Writes the text whole under path, or leaves nothing behind; false when it could not.
  bool Save(const QString& path) const;

  CString body_;
  CString fileName_;
  bool automountHeld_ = false;
  QTextEdit* text_ = nullptr;
  QCheckBox* save_ = nullptr;
  QPushButton* close_ = nullptr;
};

// Installs the dialog as the write's closing report.
void RegisterReportDialog();
