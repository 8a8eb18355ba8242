// The notice a scheduled action can show before it runs its command: the notice text (the text of a
// rich-text notice, without its formatting), a check box
// ("never again") and an action button beside Cancel. The action button gives IDOK, Cancel, Escape or
// closing IDCANCEL; the check box is read back in every case.
#pragma once

#include <QDialog>

#include "wintypes.h"

class QCheckBox;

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

 private:
  QCheckBox* check_ = nullptr;
};
