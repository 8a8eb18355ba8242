// "Conflict": one name that clashes or breaks the rules, with a proposed conforming name. Ends with 2 Abort
// (also when closed), 3 Discard, 4 Change (the edited name in the data), 5 Ignore; each first reads the
// "A&pply to all" box into the data.
#pragma once

#include <QDialog>

#include "NameConflicts.h"
#include "wintypes.h"

class CFilterEdit;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CConflictDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 220 };

  explicit CConflictDlg(ConflictDlgData& data, QWidget* parent = nullptr);
  int DoModal() { return exec(); }

  QGroupBox* Group() const { return group_; }
  QLabel* MessageText() const { return message_; }
  QLineEdit* OldNameField() const { return oldName_; }
  CFilterEdit* NewNameField() const { return newName_; }
  QCheckBox* ApplyAllBox() const { return applyAll_; }
  QPushButton* ChangeButton() const { return change_; }
  QPushButton* DiscardButton() const { return discard_; }
  QPushButton* IgnoreButton() const { return ignore_; }
  QPushButton* AbortButton() const { return abort_; }

 public slots:
  void OnEnd(int code);
  void reject() override { OnEnd(CONFLICT_ABORT); }

 private:
  void SetUpNameField();

  ConflictDlgData& data_;
  bool raise_ = false;
  QGroupBox* group_ = nullptr;
  QLabel* message_ = nullptr;
  QLineEdit* oldName_ = nullptr;
  QLabel* newNameLabel_ = nullptr;
  CFilterEdit* newName_ = nullptr;
  QCheckBox* applyAll_ = nullptr;
  QPushButton* change_ = nullptr;
  QPushButton* discard_ = nullptr;
  QPushButton* ignore_ = nullptr;
  QPushButton* abort_ = nullptr;
};

// Runs the Conflict dialog (the ConflictDialogFn of NameConflicts.h).
int RunConflictDialog(ConflictDlgData& data);
