/*
 * Builds the settings sheet from the application settings and writes it back after OK. Each page
 * takes its start values in the constructor and holds the edits; the settings object gets them
 * only in StoreBack, which DoOptionsSheet calls on IDOK. Hooks installed from outside can supply
 * the recorder page and run code after saving.
 */
#include "COptionsSheet.h"
#include "QtText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "AppSettings.h"
#include "CFolderPickerDlg.h"
#include "HtmlHelp.h"
#include "MainFrame.h"
#include "OptionsTextIds.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "TempFiles.h"
#include "TempFolders.h"

namespace {


// Created on first use, so hooks can be installed at any point of start-up. An unset hook is
// tested before each call.
OptionsSheetHooks& Hooks() {
  static OptionsSheetHooks hooks;
  return hooks;
}

// Labels of the extraction speeds, in combo order.
constexpr UINT kDaeSpeedTexts[13] = {916, 345, 346, 349, 350, 352, 343, 952, 953, 954, 955, 956, 917};
constexpr int kMaxFolderLength = 260;

// The page shown in place of the Recorder page while the recording module has none.
class CMissingPage : public CPropertyPage {
 public:
  // Has the recorder caption and a wrapped explanation, so the sheet keeps the same four tabs
  // either way.
  CMissingPage() : CPropertyPage(LoadResString(IDS_OPT_PAGE_RECORDER)) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(Res(IDS_OPT_NO_RECORDER_PAGE), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch(1);
  }
};

}  // namespace

void SetOptionsSheetHooks(OptionsSheetHooks hooks) { Hooks() = std::move(hooks); }

// Turns a stored speed into its combo row. A speed missing from the table gives -1, which leaves
// the combo without a selection.
int DaeSpeedIndex(int speed) {
  for (int i = 0; i < 13; ++i)
    if (kDaeSpeeds[i] == speed) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------------

CDaePage::CDaePage(int speedIndex, bool caching, bool jitter) : CPropertyPage(LoadResString(IDS_OPT_PAGE_DAE)) {
  auto* layout = new QGridLayout(this);
  auto* label = new QLabel(Res(IDS_OPT_DAE_SPEED), this);
  speed_ = new QComboBox(this);
  // The row number serves as index into kDaeSpeeds later, so the two tables must keep the same
  // order and length.
  for (UINT id : kDaeSpeedTexts) speed_->addItem(Res(id));
  label->setBuddy(speed_);
  caching_ = new QCheckBox(Res(IDS_OPT_DAE_CACHING), this);
  jitter_ = new QCheckBox(Res(IDS_OPT_DAE_JITTER), this);
  layout->addWidget(label, 0, 0);
  layout->addWidget(speed_, 0, 1);
  layout->addWidget(caching_, 1, 0, 1, 3);
  layout->addWidget(jitter_, 2, 0, 1, 3);
  layout->setColumnStretch(2, 1);
  layout->setRowStretch(3, 1);
  speed_->setCurrentIndex(speedIndex);
  caching_->setChecked(caching);
  OnSpeedChosen();
  jitter_->setChecked(jitter);  // a stored combination is shown as stored
  // activated fires only when the user picks an entry, not on setCurrentIndex, so a preset value
  // does not clear the jitter box.
  connect(speed_, &QComboBox::activated, this, [this] { OnSpeedChosen(); });
}

int CDaePage::SpeedIndex() const { return speed_->currentIndex(); }
bool CDaePage::Caching() const { return caching_->isChecked(); }
bool CDaePage::Jitter() const { return jitter_->isChecked(); }

void CDaePage::OnSpeedChosen() {
  const int index = speed_->currentIndex();
  if (index < 0) return;
  const int speed = kDaeSpeeds[index];
  // Speeds 0, -1 and everything from 8 up clear the jitter box; other values leave it. The box
  // stays enabled, so the user can tick it again afterwards.
  if (speed == 0 || speed == -1 || speed >= 8) jitter_->setChecked(false);
}

// ---------------------------------------------------------------------------------------------------

CFolderPage::CFolderPage(const CString& imageFolder, const CString& tempFolder)
    : CPropertyPage(LoadResString(IDS_OPT_PAGE_FOLDERS)), image_(imageFolder), temp_(tempFolder) {
  auto* layout = new QGridLayout(this);
  // A table local to the constructor: edit points at the member that receives the new field, and
  // value refers to the member holding its start text.
  const struct {
    UINT label;
    QLineEdit** edit;
    const CString& value;
    UINT browseTitle;
    UINT browse;
  } rows[] = {{IDS_OPT_IMAGE_FOLDER, &imageEdit_, image_, IDS_OPT_BROWSE_IMAGES, IDS_OPT_BROWSE},
              {IDS_OPT_TEMP_FOLDER, &tempEdit_, temp_, IDS_OPT_BROWSE_TEMP, IDS_OPT_BROWSE_SECOND}};
  int row = 0;
  for (const auto& r : rows) {
    auto* label = new QLabel(Res(r.label), this);
    auto* edit = new QLineEdit(QString::fromStdString(r.value), this);
    edit->setMaxLength(kMaxFolderLength);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 40);
    label->setBuddy(edit);
    auto* browse = new QPushButton(Res(r.browse), this);
    const UINT title = r.browseTitle;
    // edit and title are captured by value, because the table and the loop variables are gone by
    // the time the button is clicked.
    connect(browse, &QPushButton::clicked, this, [this, edit, title] {
      CString folder = edit->text().toStdString();
      if (BrowseForFolder(this, folder, title, TRUE)) edit->setText(QString::fromStdString(folder));
    });
    *r.edit = edit;
    layout->addWidget(label, row, 0, 1, 2);
    layout->addWidget(edit, row + 1, 0);
    layout->addWidget(browse, row + 1, 1);
    // Each folder takes two grid rows, the label above the field and its button: rows 0 and 1,
    // then 2 and 3. The stretch goes to row 4.
    row += 2;
  }
  layout->setRowStretch(row, 1);
  // An empty field is the default, the user's own temporary folder, shown greyed in the field.
  tempEdit_->setPlaceholderText(QString::fromStdString(TempFolderShownName("")));
}

// Checks both fields into locals first and changes the members only when both pass, so a refused
// page keeps its old pair. An empty temporary folder skips the check and is kept as an empty
// string, which stands for the default.
BOOL CFolderPage::OnKillActive() {
  CString temp, image;
  const bool defaultTemp = tempEdit_->text().trimmed().isEmpty();
  if ((!defaultTemp && !DDV_WritableFolder(TRUE, tempEdit_, temp)) || !DDV_WritableFolder(TRUE, imageEdit_, image))
    return FALSE;
  // The comparison must come before temp_ is overwritten; the check for a shared folder runs only
  // when the setting has changed.
  if (temp != temp_) WarnOfSharedTempFolder(temp);
  temp_ = temp;
  image_ = image;
  return TRUE;
}

// ---------------------------------------------------------------------------------------------------

CPreferencesPage::CPreferencesPage(int experienceRadio, bool download) : CPropertyPage(LoadResString(IDS_OPT_CAPTION)) {
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(Res(IDS_OPT_EXPERIENCE_GROUP), this);
  auto* groupLayout = new QVBoxLayout(group);
  auto* buttons = new QButtonGroup(this);
  const UINT texts[2] = {IDS_OPT_SHOW_ALL, IDS_OPT_SHOW_IMPORTANT};
  for (int i = 0; i < 2; ++i) {
    radios_[i] = new QRadioButton(Res(texts[i]), group);
    buttons->addButton(radios_[i], i);
    groupLayout->addWidget(radios_[i]);
  }
  // Any other number leaves both buttons unchecked, and ExperienceRadio then reports -1.
  if (experienceRadio == 0 || experienceRadio == 1) radios_[experienceRadio]->setChecked(true);
  download_ = new QCheckBox(Res(IDS_OPT_DOWNLOAD), this);
  download_->setChecked(download);
  layout->addWidget(group);
  layout->addWidget(download_);
  layout->addStretch(1);
}

int CPreferencesPage::ExperienceRadio() const { return radios_[1]->isChecked() ? 1 : radios_[0]->isChecked() ? 0 : -1; }
bool CPreferencesPage::Download() const { return download_->isChecked(); }

// ---------------------------------------------------------------------------------------------------

COptionsSheet::COptionsSheet(int startPage, QWidget* parent) : TPropertySheet(IDS_OPT_CAPTION, parent, startPage) {
  setProperty(kHelpPageProperty, guide::kSettings);
  setObjectName("OptionsSheet");
  CAppSettings& s = GetAppSettings();
  // The CD-DA reader's values may have been changed in the store since start-up.
  s.m_cddaSpeed = ReadSettingInt("CDDAReader", "Speed", s.m_cddaSpeed);
  s.m_cddaCaching = ReadSettingInt("CDDAReader", "Caching", s.m_cddaCaching);
  s.m_cddaJitter = ReadSettingBool("CDDAReader", "Jitter", s.m_cddaJitter);
  // The pages copy their values when constructed, so the store has to be read before this point.
  dae_ = new CDaePage(DaeSpeedIndex(s.m_cddaSpeed), s.m_cddaCaching != 0, s.m_cddaJitter != 0);
  folders_ = new CFolderPage(s.m_imageBase, s.m_tempFolder);
  // Levels below 10 select the second button. StoreBack writes only 5 or 10, so a stored 7 is
  // shown as the second button and becomes 5 after OK.
  preferences_ = new CPreferencesPage(s.m_experience < 10 ? 1 : 0, s.m_cddaDownload != 0);
  CPropertyPage* recorder = Hooks().recorderPage ? Hooks().recorderPage() : nullptr;
  // The calls fix the page order. The recorder slot is filled in either case, which keeps the
  // preferences page in fourth place.
  AddPage(dae_);
  AddPage(folders_);
  AddPage(recorder ? recorder : new CMissingPage);
  AddPage(preferences_);
}

// Copies the pages into the shared settings, saves them, and only then calls the afterSave hook,
// so the hook finds the new values already in place.
void COptionsSheet::StoreBack() {
  CAppSettings& s = GetAppSettings();
  s.m_imageBase = folders_->ImageFolder();
  s.m_tempFolder = folders_->TempFolder();
  s.m_cddaCaching = dae_->Caching() ? 1 : 0;
  // A stored speed that the table lacks leaves the combo without a selection and stays as it is.
  if (const int index = dae_->SpeedIndex(); index >= 0 && index < 13) s.m_cddaSpeed = kDaeSpeeds[index];
  s.m_cddaJitter = dae_->Jitter();
  s.m_cddaDownload = preferences_->Download();
  // With neither button checked the radio is -1 and the level becomes 10, as for the first button.
  s.m_experience = preferences_->ExperienceRadio() == 1 ? 5 : 10;
  s.SaveToRegistry();
  if (Hooks().afterSave) Hooks().afterSave();
}

void DoOptionsSheet(int startPage) {
  COptionsSheet sheet(startPage, CMainFrame::GetMainFrame());
  // StoreBack reads the page widgets, so it has to run while the sheet still exists.
  if (sheet.DoModal() == IDOK) sheet.StoreBack();
}
