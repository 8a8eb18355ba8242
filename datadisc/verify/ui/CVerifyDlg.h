// The Verify dialog: the drive the recorded disc is in and the verify log's path (with Select...).
#pragma once

#include <QDialog>
#include <functional>

#include "wintypes.h"

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

class CVerifyDlg : public QDialog {
 public:
  explicit CVerifyDlg(QWidget* parent = nullptr);

  CString m_strDrive;    // the combo's text: an optical drive's mount point
  CString m_strLogFile;  // the verify log's path

  int DoModal();
  // The drive's mount point, its volume label and its device; FALSE when the text names no mounted
  // optical drive.
  static BOOL ResolveDrive(const CString& drive, CString& mountPoint, CString& label, CString* device = nullptr);
  // Where the disc in the device is mounted now, and its label; FALSE when no disc of it is mounted.
  static BOOL DiscInDevice(const CString& device, CString& mountPoint, CString& label);

  // Where the drive of the default recorder comes from when no drive is stored (tests set their own).
  static void SetDefaultDriveSource(std::function<CString()> source);

  QComboBox* DriveBox() const { return drives_; }
  QLineEdit* LogEdit() const { return log_; }
  QPushButton* OkButton() const;

  void accept() override;  // an unwritable log path keeps the dialog open

 private:
  void FillDrives();
  void OnSelectLog();

  QComboBox* drives_ = nullptr;
  QLineEdit* log_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

// Installs the Verify command of data-disc projects: the dialog, then the compare under the progress
// window.
void RegisterDiscVerifyStep();
