// The spanned set's dialogs: "File splitting required" (a file larger than one disc: Split or Remove)
// and the Layerlap settings ("Layerlap", "Split Files", "Split File Limit").
#pragma once

#include <QDialog>

#include "wintypes.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class CFileSplitDlg : public QDialog {
 public:
  explicit CFileSplitDlg(const CString& text, QWidget* parent = nullptr);
  // IDOK: split the file; IDCANCEL: remove it.
  int DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }
  CString m_strText;
};

class CLayerlapSettingsDlg : public QDialog {
 public:
  explicit CLayerlapSettingsDlg(QWidget* parent = nullptr);
  // Members in, dialog out (TransferIn); dialog back into the members on OK.
  int DoModal();
  void OnSplitClicked();
  // The typed limit is checked against its range (while the field is on): a message, and the field again.
  void accept() override;

  BOOL m_bLayerlap = FALSE;
  BOOL m_bSplitFiles = FALSE;
  UINT m_nSplitLimit = 750;
  QCheckBox* m_useBox = nullptr;
  QCheckBox* m_splitBox = nullptr;
  QLineEdit* m_limit = nullptr;  // what was typed, checked on OK
  QSpinBox* m_limitSpin = nullptr;
  QLabel* m_limitLabel = nullptr;
};

// The job's "Layerlap settings" command: the dialog filled from the settings, the values stored on OK.
// IDOK or IDCANCEL.
int RunLayerlapSettings(QWidget* parent);
// The split question of planning goes to CFileSplitDlg.
void RegisterSpanDialogs();
