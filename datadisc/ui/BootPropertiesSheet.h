// The boot properties sheet: "Boot" (no boot image, a partition of a drive or an image file) and
// "Advanced" (load address, sectors to load, platform, emulation). The pages edit a working copy of the
// job's boot settings, registered with the formatter at each change; OK takes the copy over, and either way
// the job's own settings are registered again when the sheet closes.
#pragma once

#include <functional>

#include "BootImageInfo.h"
#include "CPropertyPage.h"
#include "TPropertySheet.h"
#include "wintypes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class BootProp : public CPropertyPage {
  Q_OBJECT

 public:
  explicit BootProp(CBootImageInfo* info, QWidget* parent = nullptr);
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void OnOK() override;

  QRadioButton* NotBootableButton() const { return radios_[0]; }
  QRadioButton* PartitionButton() const { return radios_[1]; }
  QRadioButton* ImageFileButton() const { return radios_[2]; }
  QComboBox* DriveList() const { return drives_; }
  QLineEdit* PathField() const { return path_; }
  QPushButton* BrowseButton() const { return browse_; }
  QLabel* DescriptionText() const { return description_; }
  int RadioValue() const { return radio_; }

  // The file dialog of "...": given the current text, the chosen path or nothing (cancelled). Tests and
  // runs without a person set their own; null restores the dialog.
  using FileChooser = std::function<bool(const CString& current, CString& chosen)>;
  static void SetFileChooser(FileChooser chooser);
  // The process-wide state the page keeps between runs: the Advanced page's lock and the last drive read.
  static bool PageLocked();
  static CString LastGoodDrive();
  static void ResetProcessState();

  void OnDriveSelected();
  void OnBrowse();
  void OnRadio(int value);

 private:
  void LoadFromRecord();  // the members from the record
  void LoadControls();    // the controls from the members
  void SaveData();        // the members from the controls, then the record from the members
  void FillDriveList();
  void EnableFor(int value);

  CBootImageInfo* info_;
  QRadioButton* radios_[3] = {};
  QComboBox* drives_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* browse_ = nullptr;
  QLabel* description_ = nullptr;
  int radio_ = -1;
  CString pathText_;
  CString descriptionText_;
  bool initialised_ = false;
};

class AdvProp : public CPropertyPage {
  Q_OBJECT

 public:
  explicit AdvProp(CBootImageInfo* info, QWidget* parent = nullptr);
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  void OnOK() override;

  QLineEdit* LoadAddressField() const { return load_; }
  QLineEdit* SectorsField() const { return sectors_; }
  QComboBox* PlatformList() const { return platform_; }
  QComboBox* EmulationList() const { return emulation_; }

  // The load address from its text: its hexadecimal digits in order, any other character skipped.
  // FALSE when the value does not fit a segment (above 0xFFFF).
  static BOOL ParseLoadAddress(const CString& text, DWORD& value);
  // Leaving the load address field: the text is taken and shown again in upper case.
  void OnLoadAddressLeft();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadFromRecord();
  void LoadControls();
  // The members from the controls; FALSE, with a message, when a value is out of range.
  BOOL SaveControls();
  void Store();

  CBootImageInfo* info_;
  QLineEdit* load_ = nullptr;
  QLineEdit* sectors_ = nullptr;
  QComboBox* platform_ = nullptr;
  QComboBox* emulation_ = nullptr;
  int emulationIndex_ = 0;
  DWORD sectorCount_ = 1;
  int platformIndex_ = 0;
  CString loadText_;
  DWORD loadValue_ = 0x7C0;
  unsigned generation_ = 0;  // the Boot page's source changes seen at the last activation
  bool activated_ = false;
};

class BootPropertiesSheet : public TPropertySheet {
  Q_OBJECT

 public:
  BootPropertiesSheet(CBootImageInfo* info, QWidget* parent = nullptr);
  ~BootPropertiesSheet() override;
  BootProp* BootPage() const { return boot_; }
  AdvProp* AdvancedPage() const { return advanced_; }
  CBootImageInfo& WorkingCopy() { return copy_; }
  // After the run: with IDOK the working copy becomes the job's settings; in every case the job's own
  // settings are registered again, so the formatter never keeps the working copy.
  void Finish(int result);

 private:
  CBootImageInfo* info_;
  CBootImageInfo copy_;
  BootProp* boot_ = nullptr;
  AdvProp* advanced_ = nullptr;
  bool finished_ = false;
};

// Runs the sheet modally on info; true when it was closed with OK. Nothing without info.
bool ShowBootProperties(QWidget* parent, CBootImageInfo* info);
