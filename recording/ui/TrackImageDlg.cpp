#include "TrackImageDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include <sys/stat.h>

#include "CDJobRAW.h"
#include "HtmlHelp.h"
#include "ImageDlgText.h"
#include "ImageDlgTextIds.h"
#include "MessageService.h"
#include "RecordingTextIds.h"
#include "TrackFileProbe.h"
#include "ZebRecords.h"
#include "FileDialog.h"

namespace {

constexpr int kMaxPath = 260;
constexpr int kDataModes = 10;
constexpr int kTrackModes = 5;
// Strings of the data modes, by data mode.
constexpr UINT kDataModeText[kDataModes] = {709, 710, 711, 712, 713, 714, 717, 718, 715, 716};

bool DataModeFits(int trackMode, int dataMode) { return trackMode != TM_CDDA || dataMode == 6 || dataMode == 7; }

int DefaultDataMode(int trackMode) {
  if (trackMode == TM_CDDA) return 7;
  if (trackMode >= TM_CDROMXA && trackMode <= TM_CDI) return 4;
  return 0;
}

// "text|pattern|text|pattern||" as Qt's ";;"-separated filter, "*.*" meaning every file.
QString QtFilter(const CString& table) {
  QStringList parts = QString::fromStdString(table).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString text = parts[i];
    const int open = text.lastIndexOf('(');
    if (open > 0) text = text.left(open).trimmed();
    QString pattern = parts[i + 1];
    pattern.replace("*.*", "*");
    filters << text + " (" + pattern.replace(';', ' ') + ")";
  }
  return filters.join(";;");
}

}  // namespace

CTrackImageDlg::CTrackImageDlg(CCDJobRAW& job, TrackImageEdit& edit, QWidget* parent)
    : QDialog(parent), job_(job), edit_(edit) {
  setProperty(kHelpPageProperty, guide::kImages);
  setWindowTitle(Res(IDS_TRACK_IMAGE_TITLE));
  file_ = new QLineEdit(QString::fromStdString(edit.file), this);
  file_->setMaxLength(kMaxPath);
  select_ = new QPushButton(Res(IDS_TRACK_IMAGE_SELECT), this);
  fileFormat_ = new QComboBox(this);
  for (UINT id : kDataModeText) fileFormat_->addItem(Res(id));
  trackFormat_ = new QComboBox(this);
  for (int i = 0; i < kTrackModes; ++i) trackFormat_->addItem(Res(IDS_TRACK_FORMAT_FIRST + UINT(i)));
  start_ = new QSpinBox(this);
  count_ = new QSpinBox(this);
  start_->setRange(0, kMaxBlocks);
  count_->setRange(0, kMaxBlocks);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(file_, 1);
  fileRow->addWidget(select_);
  auto* form = new QFormLayout;
  form->addRow(Res(IDS_TRACK_IMAGE_FILE), fileRow);
  form->addRow(Res(IDS_TRACK_IMAGE_FILE_FORMAT), fileFormat_);
  form->addRow(Res(IDS_TRACK_IMAGE_TRACK_FORMAT), trackFormat_);
  form->addRow(Res(IDS_TRACK_IMAGE_START), start_);
  form->addRow(Res(IDS_TRACK_IMAGE_COUNT), count_);
  if (auto* label = qobject_cast<QLabel*>(form->labelForField(fileRow))) label->setBuddy(file_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // The job's modes, then the file's measure in blocks of that data mode.
  Select(fileFormat_, edit.dataMode < kDataModes ? edit.dataMode : 0);
  Select(trackFormat_, edit.trackMode < kTrackModes ? edit.trackMode : 0);
  checkedFile_ = file_->text();
  const bool usable = MeasureFile();
  if (usable) {
    SetRanges();
    const QSignalBlocker startBlock(start_), countBlock(count_);
    start_->setValue(int(std::min<DWORD>(edit.startBlock, fileBlocks_ - 1)));
    count_->setRange(1, int(fileBlocks_ - DWORD(start_->value())));
    count_->setValue(int(std::min<DWORD>(edit.blockCount, fileBlocks_ - DWORD(start_->value()))));
  } else {
    start_->setValue(int(std::min<DWORD>(edit.startBlock, kMaxBlocks)));
    count_->setValue(int(std::min<DWORD>(edit.blockCount, kMaxBlocks)));
  }
  EnableFileControls(usable);
  if (edit.readOnly) {
    file_->setReadOnly(true);
    select_->setEnabled(false);
    EnableFileControls(false);
  }

  connect(buttons, &QDialogButtonBox::accepted, this, &CTrackImageDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CTrackImageDlg::reject);
  connect(select_, &QPushButton::clicked, this, &CTrackImageDlg::OnSelect);
  connect(file_, &QLineEdit::textChanged, this, &CTrackImageDlg::OnFileEdited);
  connect(file_, &QLineEdit::editingFinished, this, &CTrackImageDlg::OnFileLeft);
  connect(start_, &QSpinBox::valueChanged, this, &CTrackImageDlg::OnStartChanged);
  connect(count_, &QSpinBox::valueChanged, this, &CTrackImageDlg::OnCountChanged);
  connect(trackFormat_, &QComboBox::currentIndexChanged, this, &CTrackImageDlg::OnTrackFormat);
  connect(fileFormat_, &QComboBox::currentIndexChanged, this, &CTrackImageDlg::OnFileFormat);
}

void CTrackImageDlg::Select(QComboBox* combo, int index) {
  const QSignalBlocker block(combo);
  combo->setCurrentIndex(index);
}

bool CTrackImageDlg::MeasureFile() {
  fileBlocks_ = 0;
  const std::string path = file_->text().toStdString();
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const DWORD sector = GetDataModeBlockSize(UINT(std::max(0, fileFormat_->currentIndex())));
  if (sector == 0) return false;
  const uint64_t blocks = (uint64_t(st.st_size) + sector - 1) / sector;
  fileBlocks_ = DWORD(std::min<uint64_t>(blocks, kMaxBlocks));
  return fileBlocks_ > 0;
}

void CTrackImageDlg::SetRanges() {
  const QSignalBlocker startBlock(start_), countBlock(count_);
  start_->setRange(0, int(fileBlocks_ - 1));
  count_->setRange(1, int(fileBlocks_));
}

void CTrackImageDlg::EnableFileControls(bool on) {
  for (QWidget* w : {static_cast<QWidget*>(fileFormat_), static_cast<QWidget*>(trackFormat_),
                     static_cast<QWidget*>(start_), static_cast<QWidget*>(count_)})
    w->setEnabled(on);
}

void CTrackImageDlg::OnFileEdited() {
  if (edit_.readOnly) return;
  const bool usable = MeasureFile();
  if (usable) {
    SetRanges();
    const QSignalBlocker startBlock(start_), countBlock(count_);
    start_->setValue(0);
    count_->setValue(int(fileBlocks_));
  }
  EnableFileControls(usable);
}

void CTrackImageDlg::OnFileLeft() {
  if (edit_.readOnly || file_->text() == checkedFile_) return;
  checkedFile_ = file_->text();
  WORD trackMode = 0, dataMode = 0;
  DWORD startBlock = 0, blocks = 0, offset = 0, frames = 0;
  BOOL wave = FALSE;
  if (!ProbeTrackFile(checkedFile_.toStdString().c_str(), &trackMode, &dataMode, &startBlock, &blocks, &offset,
                      &wave, &frames))
    return;
  if (trackMode < kTrackModes) Select(trackFormat_, trackMode);
  if (dataMode < kDataModes) Select(fileFormat_, dataMode);
  OnFileEdited();
  if (fileBlocks_ == 0 || startBlock >= fileBlocks_) return;
  const QSignalBlocker startBlocker(start_), countBlocker(count_);
  start_->setValue(int(startBlock));
  count_->setRange(1, int(fileBlocks_ - startBlock));
  count_->setValue(int(std::min<DWORD>(blocks > startBlock ? blocks - startBlock : 1, fileBlocks_ - startBlock)));
}

void CTrackImageDlg::OnStartChanged() {
  if (fileBlocks_ == 0) return;
  const DWORD start = DWORD(start_->value());
  const DWORD room = start < fileBlocks_ ? fileBlocks_ - start : 1;
  const QSignalBlocker block(count_);
  if (DWORD(count_->value()) > room) count_->setValue(int(room));
  count_->setRange(1, int(room));
}

void CTrackImageDlg::OnCountChanged() {
  if (fileBlocks_ == 0) return;
  const DWORD start = DWORD(start_->value());
  const DWORD room = start < fileBlocks_ ? fileBlocks_ - start : 1;
  if (DWORD(count_->value()) > room) {
    const QSignalBlocker block(count_);
    count_->setValue(int(room));
  }
}

void CTrackImageDlg::OnTrackFormat() {
  if (adjusting_) return;
  adjusting_ = true;
  const int trackMode = trackFormat_->currentIndex();
  if (!job_.IsTrackModeAllowed(WORD(trackMode))) {
    GetMessageService().Show({LoadResString(IDS_TRACK_MODE_INVALID), "", MB_OK | MB_ICONINFORMATION});
    Select(trackFormat_, edit_.trackMode < kTrackModes ? edit_.trackMode : 0);
  }
  if (!DataModeFits(trackFormat_->currentIndex(), fileFormat_->currentIndex()))
    Select(fileFormat_, DefaultDataMode(trackFormat_->currentIndex()));
  adjusting_ = false;
  OnFileFormat();
}

void CTrackImageDlg::OnFileFormat() {
  if (adjusting_) return;
  if (DataModeFits(trackFormat_->currentIndex(), fileFormat_->currentIndex())) {
    OnFileEdited();
    return;
  }
  GetMessageService().Show({LoadResString(IDS_DATA_FORMAT_INVALID), "", MB_OK | MB_ICONEXCLAMATION});
  OnTrackFormat();
}

void CTrackImageDlg::OnSelect() {
  const QString chosen = filedlg::ChooseFileToOpen(this, QString(), file_->text(),
                                                     QtFilter(LoadResString(IDS_TRACK_FILE_FILTER)));
  if (chosen.isEmpty()) return;
  file_->setText(chosen);
  OnFileLeft();
}

void CTrackImageDlg::accept() {
  if (!edit_.readOnly) {
    if (!MeasureFile()) {
      // A name that is no readable file is refused; the dialog stays open with everything kept.
      const UINT id = file_->text().isEmpty() ? IDS_NO_FILE_SPECIFIED : IDS_ERROR_OPENING_FILE;
      CString text = LoadResString(id);
      if (id == IDS_ERROR_OPENING_FILE) text += file_->text().toStdString();
      GetMessageService().Show({text, "", MB_OK | MB_ICONEXCLAMATION});
      file_->setFocus();
      return;
    }
    edit_.file = file_->text().toStdString();
    edit_.startBlock = DWORD(start_->value());
    edit_.blockCount = DWORD(count_->value());
    edit_.trackMode = WORD(trackFormat_->currentIndex());
    edit_.dataMode = WORD(fileFormat_->currentIndex());
  }
  done(IDOK);
}
