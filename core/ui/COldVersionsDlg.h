// "Multisession - Old versions found": what to do with a file whose name a previous session of the disc
// already holds. OK gives IDOK with the choice and the "Don't ask me again" check; Abort gives IDCANCEL.
#pragma once

#include <QDialog>

#include "wintypes.h"

class QButtonGroup;
class QCheckBox;
class QLabel;

class COldVersionsDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 226 };
  enum Choice : int {
    kReplaceAll = 0,
    kReplaceOutdated = 1,
    kAddNewVersion = 2,
    kDoNotAdd = 3,
  };

  explicit COldVersionsDlg(QWidget* parent = nullptr);

  CString m_strFile;
  int m_nChoice = -1;  // radio index; -1: none checked
  BOOL m_bDontAsk = FALSE;

  int DoModal();

 public slots:
  void accept() override;  // IDOK
  void reject() override { done(IDCANCEL); }

 private:
  QLabel* text_ = nullptr;
  QButtonGroup* group_ = nullptr;
  QCheckBox* dontAsk_ = nullptr;
};
