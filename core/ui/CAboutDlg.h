// The About box of the Help menu: the program's picture, its rich text with "$ver$" (the program's
// version text) and "$appname$" (the application's name) filled in, and Close.
#pragma once

#include <QDialog>

#include "wintypes.h"

class QTextBrowser;

// The About text: the template with every "$ver$" and "$appname$" replaced.
CString FillAboutText(const CString& rtfTemplate, const CString& version, const CString& appName);

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  int DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }
  QTextBrowser* Text() const { return text_; }

 private:
  QTextBrowser* text_ = nullptr;
};
