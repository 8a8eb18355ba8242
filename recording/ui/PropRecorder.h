// The options sheet's Recorder page: the default recorder, several recorders of one model for one
// write, the driver assignment and the recorder information.
#pragma once

#include <vector>

#include "CPropertyPage.h"
#include "receng.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class PropRecorder : public CPropertyPage {
  Q_OBJECT

 public:
  explicit PropRecorder(QWidget* parent = nullptr);

  void FillRecorderCombo();
  void UpdateControls();
  void OnCheckChange();
  void OnChangeAssignment();
  void OnInfo();
  // Saving: FALSE (with message 1024 and the focus on the list) for an invalid multi-recorder choice.
  BOOL OnKillActive() override;
  void OnOK() override;

  _q9recengdevice* SelectedRecorder() const;
  QComboBox* RecorderCombo() const { return combo_; }
  QListWidget* CheckList() const { return list_; }
  QPushButton* ChangeButton() const { return change_; }
  QPushButton* InfoButton() const { return info_; }
  QLabel* AssignmentText() const { return assignment_; }

 private:
  bool Validate(bool quiet);

  QComboBox* combo_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* listLabel_ = nullptr;
  QWidget* driverGroup_ = nullptr;
  QLabel* assignment_ = nullptr;
  QPushButton* change_ = nullptr;
  QPushButton* info_ = nullptr;
  std::vector<bool> savedChecks_;
  bool filling_ = false;
};
