/*
 * Lets the user choose what a data disc boots from and set the boot entry's values. The sheet's
 * two pages work on its private copy of the caller's CBootImageInfo: the Boot page picks no
 * source, a partition or an image file, and the Advanced page edits the load address, sector
 * count, platform and emulation for that source. They are tied by process-wide state: a lock that
 * opens the Advanced controls only for an image file, and a count of source changes that keeps old
 * values off a new source. Finish must follow DoModal, as it copies the settings back on IDOK.
 */
#include "BootPropertiesSheet.h"
#include "QtText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "AppMessages.h"
#include "BootTextIds.h"
#include "DocumentHostQt.h"
#include "HtmlHelp.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "rawdisk.h"
#include "FileDialog.h"

namespace {


// Process-wide: the Advanced page's lock, the last drive the Boot page read, and how often the Boot page
// changed the source (the Advanced page does not store values it showed for an earlier source).
bool g_pageLocked = true;
CString g_lastGoodDrive;
// Only compared for equality, so its size means nothing and wrapping round does no harm.
unsigned g_sourceChanges = 0;
BootProp::FileChooser g_chooser;

// The position of a text in the resource is the index the Advanced page stores, so the order of
// the parts matters.
QStringList SplitList(UINT id) { return Res(id).split('|'); }

}  // namespace

// --- Boot ---

BootProp::BootProp(CBootImageInfo* info, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_BOOT_PAGE_BOOT), parent), info_(info) {
  setObjectName("BootProp");
  setMinimumWidth(420);
  auto* layout = new QVBoxLayout(this);
  auto* group = new QButtonGroup(this);
  // The order gives the button ids, and radio_, OnRadio and EnableFor use the same numbers: 0 no
  // boot, 1 partition, 2 image file.
  const UINT texts[3] = {IDS_BOOT_NOT_BOOTABLE, IDS_BOOT_FROM_PARTITION, IDS_BOOT_FROM_IMAGE};
  for (int i = 0; i < 3; ++i) {
    radios_[i] = new QRadioButton(Res(texts[i]), this);
    group->addButton(radios_[i], i);
  }
  drives_ = new QComboBox(this);
  drives_->setObjectName("drives");
  description_ = new QLabel(this);
  description_->setObjectName("description");
  path_ = new QLineEdit(this);
  path_->setObjectName("imagePath");
  browse_ = new QPushButton("...", this);
  browse_->setObjectName("browse");
  browse_->setMaximumWidth(48);
  layout->addWidget(radios_[0]);
  layout->addSpacing(8);
  layout->addWidget(radios_[1]);
  auto* partition = new QVBoxLayout();
  partition->setContentsMargins(24, 0, 0, 0);
  partition->addWidget(drives_);
  partition->addWidget(description_);
  layout->addLayout(partition);
  layout->addSpacing(8);
  layout->addWidget(radios_[2]);
  auto* file = new QHBoxLayout();
  file->setContentsMargins(24, 0, 0, 0);
  file->addWidget(path_, 1);
  file->addWidget(browse_);
  layout->addLayout(file);
  layout->addStretch();
  // idClicked and activated come from the user only. Setting a radio button or the current drive
  // from code does not fire them, so LoadControls and FillDriveList cannot re-enter the handlers.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { OnRadio(id); });
  connect(drives_, &QComboBox::activated, this, [this](int) { OnDriveSelected(); });
  connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
  // Sets the members and the lock only; the controls and the drive list wait for the first
  // OnSetActive.
  LoadFromRecord();
}

void BootProp::SetFileChooser(FileChooser chooser) { g_chooser = std::move(chooser); }
bool BootProp::PageLocked() { return g_pageLocked; }
CString BootProp::LastGoodDrive() { return g_lastGoodDrive; }
// Leaves the chooser and the count of source changes as they are.
void BootProp::ResetProcessState() {
  g_pageLocked = true;
  g_lastGoodDrive.clear();
}

// Derives the radio choice and the lock from the kind of source. A kind that is neither file nor
// partition is cleared to none.
void BootProp::LoadFromRecord() {
  if (info_->m_nSourceKind == BOOT_SOURCE_FILE) {
    pathText_ = info_->m_strImagePath;
    g_pageLocked = false;
    radio_ = 2;
  } else if (info_->m_nSourceKind == BOOT_SOURCE_PARTITION) {
    descriptionText_ = info_->GetDescription();
    g_pageLocked = true;
    radio_ = 1;
  } else {
    info_->ClearSource();
    g_pageLocked = true;
    radio_ = 0;
  }
}

void BootProp::LoadControls() {
  for (int i = 0; i < 3; ++i) radios_[i]->setChecked(i == radio_);
  path_->setText(QString::fromStdString(pathText_));
  description_->setText(QString::fromStdString(descriptionText_));
}

// Writes the controls to the record, but only where they differ from it. The same path or drive
// saved twice is neither set again nor counted, so leaving the page unchanged does not make the
// Advanced page discard its values.
void BootProp::SaveData() {
  pathText_ = path_->text().toStdString();
  // With no button checked the earlier choice stands.
  radio_ = radios_[1]->isChecked() ? 1 : radios_[2]->isChecked() ? 2 : radios_[0]->isChecked() ? 0 : radio_;
  if (radio_ == 2) {
    // An image choice without a path counts as no source, though the radio button stays on the
    // image.
    if (pathText_.empty()) {
      if (info_->m_nSourceKind != BOOT_SOURCE_NONE) ++g_sourceChanges;
      info_->ClearSource();
    } else if (!(info_->m_nSourceKind == BOOT_SOURCE_FILE && pathText_ == info_->m_strImagePath)) {
      info_->SetImageFile(pathText_);
      ++g_sourceChanges;
    }
  } else if (radio_ == 1) {
    const CString drive = drives_->currentData().toString().toStdString();
    // SetDriveSource runs only for a drive other than the record's, and the change is counted only
    // if it succeeds.
    if (!(info_->m_nSourceKind == BOOT_SOURCE_PARTITION && drive == info_->m_strDrive) &&
        info_->SetDriveSource(drive))
      ++g_sourceChanges;
  } else if (radio_ == 0) {
    // The kind is tested before ClearSource, so clearing an empty record is not counted as a
    // change.
    if (info_->m_nSourceKind != BOOT_SOURCE_NONE) ++g_sourceChanges;
    info_->ClearSource();
  }
}

void BootProp::EnableFor(int value) {
  drives_->setEnabled(value == 1);
  description_->setEnabled(value == 1);
  path_->setEnabled(value == 2);
  browse_->setEnabled(value == 2);
  // The Advanced page reads this in LoadControls, so the lock takes effect when that page is next
  // shown.
  g_pageLocked = value != 2;
}

void BootProp::FillDriveList() {
  drives_->clear();
  std::vector<RawDrive> list = RawDiskListDrives();
  // A drive of the settings that the machine does not list (a file holding a partition) is offered too.
  if (info_->m_nSourceKind == BOOT_SOURCE_PARTITION && !info_->m_strDrive.empty() &&
      std::none_of(list.begin(), list.end(), [&](const RawDrive& d) { return d.device == info_->m_strDrive; })) {
    // Device and name are both the stored drive, so OnSetActive can find the entry by its device
    // and select it.
    RawDrive own;
    own.device = own.name = info_->m_strDrive;
    list.insert(list.begin(), own);
  }
  const CString none = LoadResString(IDS_BOOT_NO_LABEL);
  for (const RawDrive& d : list) {
    // A drive named X without a label, holding FAT, reads "X [none] (FAT)", with the resource's
    // text where none stands. The device goes along as item data, which is what the lookups and
    // SetDriveSource use.
    const CString text = d.name + " [" + (d.label.empty() ? none : d.label) + "] (" +
                         (d.fileSystem.empty() ? none : d.fileSystem) + ")";
    drives_->addItem(QString::fromStdString(text), QString::fromStdString(d.device));
  }
}

// The first showing lists the drives and reads the selected one; later showings only refresh the
// controls from the members, so the list is not read again.
BOOL BootProp::OnSetActive() {
  if (initialised_) {
    LoadControls();
    return TRUE;
  }
  initialised_ = true;
  LoadControls();
  // Stays empty unless the source is a partition. The search below then finds nothing and the
  // first drive is preselected, or -1 when there are no drives.
  CString wanted;
  if (!g_pageLocked) {
    radios_[2]->setChecked(true);
    EnableFor(2);
  } else if (info_->m_nSourceKind == BOOT_SOURCE_NONE) {
    radios_[0]->setChecked(true);
    EnableFor(0);
  } else {
    radios_[1]->setChecked(true);
    EnableFor(1);
    wanted = info_->m_strDrive;
  }
  FillDriveList();
  const int at = drives_->findData(QString::fromStdString(wanted));
  drives_->setCurrentIndex(at >= 0 ? at : (drives_->count() > 0 ? 0 : -1));
  // Called by hand, since setCurrentIndex does not emit activated.
  OnDriveSelected();
  return TRUE;
}

// Reads the chosen drive and falls back when that fails. Say A was read before and B is chosen but
// cannot be read: g_lastGoodDrive is still A, so the list and the record return to A. If no drive
// was ever read, or the last one is not in the list, the page goes to "not bootable".
void BootProp::OnDriveSelected() {
  SaveData();
  descriptionText_.clear();
  if (radio_ == 1) {
    // Failure is assumed first; radio_ returns to 1 only once a readable drive is selected below.
    radio_ = 0;
    const CString drive = drives_->currentData().toString().toStdString();
    if (!drive.empty() && info_->SetDriveSource(drive)) {
      g_lastGoodDrive = drive;
      ++g_sourceChanges;
    }
    if (!g_lastGoodDrive.empty()) {
      int at = drives_->findData(QString::fromStdString(g_lastGoodDrive));
      if (at >= 0) {
        drives_->setCurrentIndex(at);
        // The drive read last: the settings come back to it when the one chosen could not be read.
        if (!(info_->m_nSourceKind == BOOT_SOURCE_PARTITION && info_->m_strDrive == g_lastGoodDrive))
          info_->SetDriveSource(g_lastGoodDrive);
        descriptionText_ = info_->GetDescription();
        radio_ = 1;
      }
    }
    if (radio_ == 0) {
      info_->ClearSource();
      EnableFor(0);
    }
  }
  LoadControls();
}

// Cancelling the dialog leaves the field alone, but the text in it is still taken into the record,
// so a path typed by hand counts as well.
void BootProp::OnBrowse() {
  CString chosen;
  const CString current = path_->text().toStdString();
  bool ok = false;
  // An installed chooser takes the place of the file dialog.
  if (g_chooser) {
    ok = g_chooser(current, chosen);
  } else {
    const QString name = filedlg::ChooseFileToOpen(this, Res(IDS_BOOT_CHOOSE_IMAGE), QString::fromStdString(current),
                                                     QtFileFilter(LoadResString(IDS_BOOT_IMAGE_FILTER)));
    ok = !name.isEmpty();
    chosen = name.toStdString();
  }
  if (ok) path_->setText(QString::fromStdString(chosen));
  pathText_ = path_->text().toStdString();
  if (pathText_ != info_->m_strImagePath || info_->m_nSourceKind != BOOT_SOURCE_FILE) {
    if (pathText_.empty()) info_->ClearSource();
    else info_->SetImageFile(pathText_);
    ++g_sourceChanges;
  }
  LoadControls();
}

// Changes only the enabled controls, the lock and radio_. The record keeps its source until
// SaveData runs.
void BootProp::OnRadio(int value) {
  EnableFor(value);
  radio_ = value;
}

BOOL BootProp::OnKillActive() {
  SaveData();
  LoadControls();
  return TRUE;
}

void BootProp::OnOK() { SaveData(); }

// --- Advanced ---

AdvProp::AdvProp(CBootImageInfo* info, QWidget* parent)
    : CPropertyPage(LoadResString(IDS_BOOT_PAGE_ADVANCED), parent), info_(info) {
  setObjectName("AdvProp");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  load_ = new QLineEdit(this);
  load_->setObjectName("loadAddress");
  load_->setMaxLength(8);
  // The filter lets the page see the field lose focus, which it uses to tidy the address.
  load_->installEventFilter(this);
  sectors_ = new QLineEdit(this);
  sectors_->setObjectName("sectors");
  platform_ = new QComboBox(this);
  platform_->setObjectName("platform");
  platform_->addItems(SplitList(IDS_BOOT_PLATFORMS));
  emulation_ = new QComboBox(this);
  emulation_->setObjectName("emulation");
  emulation_->addItems(SplitList(IDS_BOOT_EMULATIONS));
  form->addRow(Res(IDS_BOOT_LOAD_ADDRESS), load_);
  form->addRow(Res(IDS_BOOT_SECTORS_TO_LOAD), sectors_);
  form->addRow(Res(IDS_BOOT_PLATFORM), platform_);
  form->addRow(Res(IDS_BOOT_EMULATION), emulation_);
  layout->addLayout(form);
  layout->addStretch();
  LoadFromRecord();
  LoadControls();
}

// Reads hexadecimal digits and skips every other character. "07C0" gives 0x7C0 and so does
// "0x7C0", as the x is passed over; an empty text gives 0. "10000" exceeds 0xFFFF and returns
// FALSE with value untouched.
BOOL AdvProp::ParseLoadAddress(const CString& text, DWORD& value) {
  ULONGLONG v = 0;
  for (char c : text) {
    const char u = char(std::toupper(static_cast<unsigned char>(c)));
    if (u >= '0' && u <= '9') v = v * 16 + ULONGLONG(u - '0');
    else if (u >= 'A' && u <= 'F') v = v * 16 + ULONGLONG(u - 'A' + 10);
    // Tested after each digit, so v stays small and cannot overflow however long the text is.
    if (v > 0xFFFF) return FALSE;
  }
  value = DWORD(v);
  return TRUE;
}

void AdvProp::LoadFromRecord() {
  // Remembers which source these values belong to; Store compares it before writing.
  generation_ = g_sourceChanges;
  if (info_->m_nSourceKind != BOOT_SOURCE_NONE) {
    // The record counts platforms from 1 and the list from 0: 2 becomes index 1, and Store adds
    // the 1 again. Clamping keeps the index within the three entries expected.
    platformIndex_ = std::clamp(int(info_->m_platform) - 1, 0, 2);
    char text[16];
    // At least four digits, so 0x7C0 shows as "07C0". Sixteen characters hold any 32-bit value
    // with its terminator.
    std::snprintf(text, sizeof text, "%.4X", unsigned(info_->m_dwLoadSegment));
    loadText_ = text;
    loadValue_ = info_->m_dwLoadSegment;
    sectorCount_ = info_->m_dwSectorCount;
    emulationIndex_ = std::clamp(int(info_->m_emulation), 0, 4);
  } else {
    // Starting values to show while there is no source; Store writes nothing back in that state.
    platformIndex_ = 0;
    loadText_ = "07C0";
    loadValue_ = 0;
    sectorCount_ = 1;
    emulationIndex_ = 0;
  }
}

void AdvProp::LoadControls() {
  load_->setText(QString::fromStdString(loadText_));
  sectors_->setText(QString::number(sectorCount_));
  platform_->setCurrentIndex(platformIndex_);
  emulation_->setCurrentIndex(emulationIndex_);
  const bool on = !g_pageLocked;
  for (QWidget* w : {static_cast<QWidget*>(load_), static_cast<QWidget*>(sectors_), static_cast<QWidget*>(platform_),
                     static_cast<QWidget*>(emulation_)})
    w->setEnabled(on);
}

// Checks both entries before assigning any member, so a refused entry leaves the earlier values
// whole. The count must be 0 to 65535; an empty or negative text fails the conversion.
BOOL AdvProp::SaveControls() {
  bool number = false;
  const unsigned long count = sectors_->text().trimmed().toULong(&number);
  if (!number || count > 0xFFFF) {
    GetMessageService().Show({LoadResString(IDS_BOOT_SECTOR_RANGE), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
    sectors_->setFocus();
    return FALSE;
  }
  const CString text = load_->text().toUpper().left(8).toStdString();
  DWORD value = 0;
  if (!ParseLoadAddress(text, value)) {
    GetMessageService().Show({LoadResString(IDS_BOOT_LOAD_RANGE), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
    load_->setFocus();
    return FALSE;
  }
  sectorCount_ = DWORD(count);
  loadText_ = text;
  loadValue_ = value;
  // An empty selection is -1 and is stored as 0.
  platformIndex_ = std::max(0, platform_->currentIndex());
  emulationIndex_ = std::max(0, emulation_->currentIndex());
  return TRUE;
}

// If the page loaded at count 3 and the Boot page then set another image, the count is 4 and
// nothing is written. The image is updated last, after all four values are in the record.
void AdvProp::Store() {
  // Values shown for a source the Boot page has replaced since are not written over the new one.
  if (generation_ != g_sourceChanges || info_->m_nSourceKind == BOOT_SOURCE_NONE) return;
  info_->m_dwSectorCount = sectorCount_;
  info_->m_emulation = BYTE(emulationIndex_);
  info_->m_dwLoadSegment = loadValue_;
  info_->m_platform = BYTE(platformIndex_ + 1);
  info_->UpdateBootImage();
}

BOOL AdvProp::OnSetActive() {
  // Read again at each showing, which picks up the Boot page's new source along with its count and
  // lock.
  LoadFromRecord();
  LoadControls();
  activated_ = true;
  return TRUE;
}

BOOL AdvProp::OnKillActive() {
  // FALSE refuses the page change, so the user can correct the entry that SaveControls gave the
  // focus to.
  if (!SaveControls()) return FALSE;
  Store();
  return TRUE;
}

// An entry out of range brings up its message and nothing is stored.
void AdvProp::OnOK() {
  if (SaveControls()) Store();
}

// Shows the address in upper case. A value out of range stays in the field without a message,
// while the members keep the last good one; SaveControls reports it later.
void AdvProp::OnLoadAddressLeft() {
  const CString text = load_->text().toUpper().left(8).toStdString();
  DWORD value = 0;
  if (ParseLoadAddress(text, value)) {
    loadText_ = text;
    loadValue_ = value;
  }
  load_->setText(QString::fromStdString(text));
}

bool AdvProp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == load_ && event->type() == QEvent::FocusOut) OnLoadAddressLeft();
  // The event is passed on, so the field still does its own work on losing focus.
  return CPropertyPage::eventFilter(watched, event);
}

// --- the sheet ---

BootPropertiesSheet::BootPropertiesSheet(CBootImageInfo* info, QWidget* parent)
    : TPropertySheet(IDS_BOOT_SHEET_CAPTION, parent, 0), info_(info) {
  setProperty(kHelpPageProperty, guide::kDataDisc);
  setObjectName("BootPropertiesSheet");
  SetIconId(400);
  // The copy must be filled before the pages are made, as their constructors read it.
  copy_.CopySettings(*info);
  boot_ = new BootProp(&copy_);
  advanced_ = new AdvProp(&copy_);
  AddPage(boot_);
  AddPage(advanced_);
}

BootPropertiesSheet::~BootPropertiesSheet() {
  // A sheet destroyed without Finish counts as cancelled; finished_ keeps this from running a
  // second time.
  if (!finished_) Finish(IDCANCEL);
}

void BootPropertiesSheet::Finish(int result) {
  finished_ = true;
  if (result == IDOK) info_->CopySettings(copy_);
  // Runs for Cancel too, on the caller's record with its old settings.
  info_->UpdateBootImage();
}

// Returns true only when the settings were taken over. A null record shows no sheet.
bool ShowBootProperties(QWidget* parent, CBootImageInfo* info) {
  if (!info) return false;
  BootPropertiesSheet sheet(info, parent);
  const int result = sheet.DoModal();
  sheet.Finish(result);
  return result == IDOK;
}
