// The engine's driver assignment dialog: the recorder is reached through a drive the bus scan found (a
// device node, or the disc file of a simulated recorder) or is a simulated recorder on a disc file added
// here. The drive list follows the scan: it fills when the scan ended and when a drive came late.
#pragma once

#include <QDialog>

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
  unsigned seenChanges_ = 0;  // the drive changes the list has seen
  bool seenScanning_ = false;

  // Lists the drives again, the chosen one kept.
  void FillDrives();
};
