// The recording error dialog and the write-failure dialog of a write beyond the medium's capacity: the
// error explained, the recovery actions the engine allows, the speed for a retry, and the diagnostic
// report. OK writes the chosen action (and speed) into the engine's error record.
#pragma once

#include <QDialog>

#include "recjob.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTextEdit;

class CRecErrorDlg : public QDialog {
 public:
  enum class Kind { WriteError, BeyondCapacity };
  CRecErrorDlg(RECJOB_ERROR& error, Kind kind, QWidget* parent = nullptr);

  QTextEdit* Message() const { return message_; }
  QComboBox* Choices() const { return choices_; }
  QComboBox* Speeds() const { return speeds_; }
  QPushButton* MoreInfo() const { return moreInfo_; }
  QCheckBox* LogBox() const { return log_; }

  void accept() override;

 private:
  void WriteReport();

  RECJOB_ERROR& error_;
  Kind kind_;
  std::string explanation_;
  QTextEdit* message_ = nullptr;
  QComboBox* choices_ = nullptr;
  QComboBox* speeds_ = nullptr;
  QPushButton* moreInfo_ = nullptr;
  QCheckBox* log_ = nullptr;
};

// Installs both dialogs as the recording job's error questions.
void RegisterRecErrorDialogs();
