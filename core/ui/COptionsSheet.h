// The program's options: one property sheet "Preferences" with the pages CD-DA Grabbing, Folders, the
// recording module's Recorder page and Preferences. The sheet copies the settings object into the pages
// and, after OK, back; then it saves every setting.
#pragma once

#include <functional>

#include "CPropertyPage.h"
#include "TPropertySheet.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

// Page indexes.
enum : int { kOptionsPageDae = 0, kOptionsPageFolders = 1, kOptionsPageRecorder = 2, kOptionsPagePreferences = 3 };

// The extraction speeds of the combo, in its order (0 maximum, -1 default).
inline constexpr int kDaeSpeeds[13] = {0, 1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32, -1};
// The combo position of a speed, -1 when the table has none.
int DaeSpeedIndex(int speed);

class CDaePage : public CPropertyPage {
  Q_OBJECT
 public:
  CDaePage(int speedIndex, bool caching, bool jitter);
  int SpeedIndex() const;
  bool Caching() const;
  bool Jitter() const;
  QComboBox* SpeedCombo() const { return speed_; }
  QCheckBox* JitterBox() const { return jitter_; }
  QCheckBox* CachingBox() const { return caching_; }
  // The jitter rule of a confirmed selection: maximum, default and 8x and faster clear the box.
  void OnSpeedChosen();

 private:
  QComboBox* speed_ = nullptr;
  QCheckBox* caching_ = nullptr;
  QCheckBox* jitter_ = nullptr;
};

class CFolderPage : public CPropertyPage {
  Q_OBJECT
 public:
  CFolderPage(const CString& imageFolder, const CString& tempFolder);
  BOOL OnKillActive() override;
  CString ImageFolder() const { return image_; }
  CString TempFolder() const { return temp_; }
  QLineEdit* ImageEdit() const { return imageEdit_; }
  QLineEdit* TempEdit() const { return tempEdit_; }

 private:
  QLineEdit* imageEdit_ = nullptr;
  QLineEdit* tempEdit_ = nullptr;
  CString image_, temp_;
};

class CPreferencesPage : public CPropertyPage {
  Q_OBJECT
 public:
  CPreferencesPage(int experienceRadio, bool download);
  int ExperienceRadio() const;
  bool Download() const;
  QRadioButton* Radio(int index) const { return radios_[index]; }

 private:
  QRadioButton* radios_[2] = {};
  QCheckBox* download_ = nullptr;
};

class COptionsSheet : public TPropertySheet {
  Q_OBJECT
 public:
  explicit COptionsSheet(int startPage, QWidget* parent = nullptr);
  // After OK: the pages' values into the settings object, every setting saved, the first chosen
  // recorder selected and released.
  void StoreBack();
  CDaePage* DaePage() const { return dae_; }
  CFolderPage* FolderPage() const { return folders_; }
  CPreferencesPage* PreferencesPage() const { return preferences_; }

 private:
  CDaePage* dae_ = nullptr;
  CFolderPage* folders_ = nullptr;
  CPreferencesPage* preferences_ = nullptr;
};

// Runs the sheet on the page given, parented to the main window.
void DoOptionsSheet(int startPage);

// What the recording module adds: its Recorder page, and the select-and-release of the first chosen
// recorder after a save. Without a page maker the Recorder page says that it is not available.
struct OptionsSheetHooks {
  std::function<CPropertyPage*()> recorderPage;
  std::function<void()> afterSave;
};
void SetOptionsSheetHooks(OptionsSheetHooks hooks);
