#include "PropRecorder.h"
#include "QtText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>
#include <cstdio>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CommandRouter.h"
#include "MessageService.h"
#include "RecordPaneTextIds.h"
#include "RecorderEntries.h"
#include "RecorderInfoSheet.h"
#include "RecorderList.h"
#include "RecorderListAside.h"
#include "ResStrings.h"
#include "UnopenedDriveText.h"
#include "recassign.h"

namespace {

// The source browser's command that reads the drives again.
constexpr UINT kCmdRescanDrives = 32987;


// Rows keep the packed id, never the engine's record: a new listing frees the records.
QVariant IdOf(const _q9recengdevice* device) { return QVariant::fromValue(uint(PackedRecorderId(*device))); }
_q9recengdevice* RecordOf(const QVariant& data) { return data.isValid() ? FindRecorder(DWORD(data.toUInt())) : nullptr; }

}  // namespace

PropRecorder::PropRecorder(QWidget* parent) : CPropertyPage(LoadResString(IDS_RP_PAGE_RECORDER), parent) {
  setObjectName("PropRecorder");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  auto* comboLabel = new QLabel(Res(IDS_RP_PAGE_COMBO), this);
  combo_ = new QComboBox(this);
  combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  comboLabel->setBuddy(combo_);
  info_ = new QPushButton(Res(IDS_RP_PAGE_INFO), this);
  top->addWidget(comboLabel, 0, 0);
  top->addWidget(combo_, 0, 1);
  top->addWidget(info_, 0, 2);
  top->setColumnStretch(1, 1);
  layout->addLayout(top);
  listLabel_ = new QLabel(Res(IDS_RP_PAGE_TOGETHER), this);
  list_ = new QListWidget(this);
  list_->setObjectName("RecorderCheckList");
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  listLabel_->setBuddy(list_);
  layout->addWidget(listLabel_);
  layout->addWidget(list_, 1);
  auto* driver = new QGroupBox(Res(IDS_RP_PAGE_DRIVER), this);
  driverGroup_ = driver;
  auto* driverLayout = new QHBoxLayout(driver);
  assignment_ = new QLabel(driver);
  assignment_->setWordWrap(true);
  assignment_->setTextFormat(Qt::PlainText);
  change_ = new QPushButton(driver);
  driverLayout->addWidget(assignment_, 1);
  driverLayout->addWidget(change_, 0, Qt::AlignTop);
  layout->addWidget(driver);
  layout->addStretch(0);
  setTabOrder(combo_, info_);
  setTabOrder(info_, list_);
  setTabOrder(list_, change_);

  connect(combo_, &QComboBox::activated, this, [this] { UpdateControls(); });
  connect(list_, &QListWidget::itemChanged, this, [this] {
    if (!filling_) OnCheckChange();
  });
  connect(change_, &QPushButton::clicked, this, [this] { OnChangeAssignment(); });
  connect(info_, &QPushButton::clicked, this, [this] { OnInfo(); });
  FillRecorderCombo();
  // Opened while the recorder list is read: the page fills when it came.
  OnRecorderListTaken(this, [this] { FillRecorderCombo(); });
}

_q9recengdevice* PropRecorder::SelectedRecorder() const {
  return combo_->currentIndex() >= 0 ? RecordOf(combo_->currentData()) : nullptr;
}

void PropRecorder::FillRecorderCombo() {
  combo_->clear();
  const CAppSettings& settings = GetAppSettings();
  const DWORD firstId = settings.m_recorderCount > 0 && !settings.m_recorderIds.empty() ? settings.m_recorderIds.front()
                                                                                        : kNoRecorderId;
  QString remembered;
  for (_q9recengdevice* d : OfferedRecorders()) {
    CString name;
    FormatRecorderName(name, d, 1);
    const QString text = QString::fromStdString(name);
    combo_->addItem(text, IdOf(d));
    for (const _q9recengdevice* same : SameModelChain(d))
      if (PackedRecorderId(*same) == firstId) remembered = text;
  }
  const bool any = combo_->count() > 0;
  if (any) combo_->setCurrentIndex(remembered.isEmpty() ? 0 : combo_->findText(remembered));
  combo_->setEnabled(any);
  info_->setEnabled(any);
  UpdateControls();
}

void PropRecorder::UpdateControls() {
  _q9recengdevice* selected = SelectedRecorder();
  filling_ = true;
  list_->clear();
  savedChecks_.clear();
  if (!selected) {
    // While the list is read, the recorders are looked for, not missing; the assignment waits for the list.
    const bool looking = RecorderListPending();
    assignment_->setText(QString::fromStdString(looking ? LookingForRecordersText() : NoRecorderText()));
    change_->setText(Res(IDS_RP_SELECT));
    change_->setEnabled(!looking);
    assignment_->show();
    change_->show();
    driverGroup_->show();
    info_->setEnabled(false);
    list_->hide();
    listLabel_->hide();
    filling_ = false;
    return;
  }
  const DWORD flags = RecorderEntryFlags(selected);
  assignment_->setText(Res(IDS_RP_MANUALLY_ASSIGNED));
  change_->setText(Res(IDS_RP_CHANGE));
  change_->setEnabled(true);
  assignment_->setVisible(flags & REC_ENTRY_ASSIGNED);
  change_->setVisible(flags & REC_ENTRY_ASSIGNED);
  driverGroup_->setVisible(flags & REC_ENTRY_ASSIGNED);
  info_->setEnabled(true);
  if (flags & REC_ENTRY_SEVERAL) {
    for (_q9recengdevice* d : SameModelChain(selected)) {
      CString text;
      if (d->driveLetter) text = std::string(1, char(std::toupper(static_cast<unsigned char>(d->driveLetter)))) + ": ";
      if (d->host == 0xFF) {
        text += d->name;
      } else {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, LoadResString(IDS_RP_AT_HOST).c_str(), d->name, int(d->host),
                      int(d->target), int(d->lun));
        text += buffer;
      }
      auto* item = new QListWidgetItem(QString::fromStdString(text), list_);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(IsRecorderChosen(d) ? Qt::Checked : Qt::Unchecked);
      item->setData(Qt::UserRole, IdOf(d));
      savedChecks_.push_back(item->checkState() == Qt::Checked);
    }
    list_->show();
    listLabel_->show();
  } else {
    list_->hide();
    listLabel_->hide();
  }
  filling_ = false;
}

void PropRecorder::OnCheckChange() {
  int checked = 0;
  for (int i = 0; i < list_->count(); ++i) checked += list_->item(i)->checkState() == Qt::Checked;
  if (checked == 0 || checked > GetAppSettings().m_maxRecorders) {
    filling_ = true;
    for (int i = 0; i < list_->count() && size_t(i) < savedChecks_.size(); ++i)
      list_->item(i)->setCheckState(savedChecks_[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
  }
  savedChecks_.clear();
  for (int i = 0; i < list_->count(); ++i) savedChecks_.push_back(list_->item(i)->checkState() == Qt::Checked);
}

bool PropRecorder::Validate(bool quiet) {
  _q9recengdevice* selected = SelectedRecorder();
  if (!selected || !(RecorderEntryFlags(selected) & REC_ENTRY_SEVERAL)) return true;
  int checked = 0;
  for (int i = 0; i < list_->count(); ++i) checked += list_->item(i)->checkState() == Qt::Checked;
  const int max = GetAppSettings().m_maxRecorders;
  if (checked >= 1 && checked <= max) return true;
  if (!quiet) {
    char text[256];
    std::snprintf(text, sizeof text, LoadResString(IDS_RP_SELECT_BETWEEN).c_str(), max);
    GetMessageService().Show({text, GetAppName(), MB_OK | MB_ICONEXCLAMATION});
    list_->setFocus();
  }
  return false;
}

BOOL PropRecorder::OnKillActive() { return Validate(false); }

void PropRecorder::OnOK() {
  _q9recengdevice* selected = SelectedRecorder();
  if (!selected || !Validate(true)) return;
  CAppSettings& settings = GetAppSettings();
  std::vector<_q9recengdevice*> chosen;
  if (!(RecorderEntryFlags(selected) & REC_ENTRY_SEVERAL)) {
    chosen.push_back(selected);
  } else {
    for (int i = 0; i < list_->count(); ++i)
      if (list_->item(i)->checkState() == Qt::Checked)
        if (auto* d = RecordOf(list_->item(i)->data(Qt::UserRole))) chosen.push_back(d);
  }
  settings.m_recorderIds.clear();
  settings.m_recorderDrives.clear();
  for (const _q9recengdevice* d : chosen) {
    settings.m_recorderIds.push_back(PackedRecorderId(*d));
    if (d->driveLetter) settings.m_recorderDrives += char(std::toupper(static_cast<unsigned char>(d->driveLetter)));
  }
  settings.m_recorderCount = int(chosen.size());
}

void PropRecorder::OnChangeAssignment() {
  _q9recengdevice* selected = SelectedRecorder();
  _q9recengdevice blank{};
  blank.host = 0xFF;
  if (!Q9RE_ChangeRecAssignment(selected ? selected : &blank)) return;
  // The list is read again, the drives asked aside: a new recorder may have come, so the combo is always
  // filled anew, and the source browser lists the drives as they are now.
  ReadRecorderListAside(true, [self = QPointer<PropRecorder>(this)] {
    if (self) self->FillRecorderCombo();
    GetCommandRouter().Execute(kCmdRescanDrives);
  });
}

void PropRecorder::OnInfo() {
  if (_q9recengdevice* selected = SelectedRecorder()) ShowRecorderInfo(selected, this);
}
