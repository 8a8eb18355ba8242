// The notice a scheduled action can show before it runs its command: the notice text (rich text shown
// with its text formatting), a picture link, a check box ("never again") and an action button beside
// Cancel. The action button and the picture link give IDOK; Cancel, Escape or closing IDCANCEL; the
// check box is read back in every case.
#pragma once

#include <QDialog>

#include "wintypes.h"

class QCheckBox;
class QLabel;
class QTextBrowser;

class CNoticeDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CNoticeDlg(QWidget* parent = nullptr);

  // Set by the caller before DoModal.
  CString m_body;
  CString m_checkText;
  CString m_actionText;
  CString m_caption;  // empty: the application's name
  // The check box after the dialog.
  BOOL m_neverAgain = FALSE;

  int DoModal();

  // For tests and pictures, while the dialog is up.
  QTextBrowser* Body() const { return body_; }
  QLabel* PictureLink() const { return link_; }
  bool LinkHovered() const;
  int LinkRepaints() const;

 private:
  void Build();
  QCheckBox* check_ = nullptr;
  QTextBrowser* body_ = nullptr;
  QLabel* link_ = nullptr;
};
