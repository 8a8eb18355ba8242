// The engine's driver assignment dialog: the recorder is reached through a drive of this computer
// (/dev/srN, /dev/sgN) or is a simulated recorder on a disc file.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "recassign.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

class CRecorderAssignDlg : public QDialog {
  Q_OBJECT

 public:
  CRecorderAssignDlg(const RecorderAssignment& proposal, QWidget* parent = nullptr);
  RecorderAssignment Choice() const;
  // OK applies the choice; a choice that cannot be made is reported and the dialog stays open.
  void accept() override;

  QRadioButton* DriveRadio() const { return driveRadio_; }
  QRadioButton* SimulatedRadio() const { return simRadio_; }
  QComboBox* DriveCombo() const { return drives_; }
  QLineEdit* DiscFileEdit() const { return file_; }

 private:
  QRadioButton* driveRadio_ = nullptr;
  QRadioButton* simRadio_ = nullptr;
  QComboBox* drives_ = nullptr;
  QLineEdit* file_ = nullptr;
};

// The optical drive nodes of this computer: /dev/srN and /dev/sgN, sorted.
std::vector<std::string> ListDriveNodes();
