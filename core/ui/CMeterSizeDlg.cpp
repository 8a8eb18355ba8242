#include "CMeterSizeDlg.h"
#include "QtText.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CMeterStatusBar.h"
#include "CTessaroView.h"
#include "HtmlHelp.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "OptionsTextIds.h"
#include "PaneInterfaces.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "TessaroDoc.h"

namespace {


std::function<long()>& CapacitySource() {
  static std::function<long()> source;
  return source;
}

constexpr UINT kFieldLabels[4] = {IDS_METER_BLOCKS, IDS_METER_MB, IDS_METER_MINUTES, IDS_METER_SECONDS};

}  // namespace

void CMeterSizeDlg::SetCapacitySource(std::function<long()> source) { CapacitySource() = std::move(source); }

CMeterSizeDlg::CMeterSizeDlg(QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kSettings);
  setObjectName("MeterSizeDlg");
  setWindowTitle(Res(IDS_METER_CAPTION));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  presets_ = new QComboBox(this);
  for (const MeterPreset& p : kMeterPresets) presets_->addItem(Res(p.textId), p.blocks);
  form->addRow(Res(IDS_METER_MEDIUM), presets_);
  for (int f = 0; f < 4; ++f) {
    fields_[f] = new QLineEdit(this);
    fields_[f]->setAlignment(Qt::AlignRight);
    fields_[f]->setMaxLength(8);
    fields_[f]->setMinimumWidth(fields_[f]->fontMetrics().horizontalAdvance(QString(10, '0')));
    fields_[f]->installEventFilter(this);
    form->addRow(Res(kFieldLabels[f]), fields_[f]);
  }
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  detect_ = buttons->addButton(Res(IDS_METER_DETECT), QDialogButtonBox::ActionRole);
  detect_->setAutoDefault(false);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CMeterSizeDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CMeterSizeDlg::reject);
  connect(detect_, &QPushButton::clicked, this, [this] { OnDetect(); });
}

void CMeterSizeDlg::SetBlocks(unsigned blocks) {
  blocks_ = blocks;
  LoadFields(MeterFromBlocks(blocks));
}

void CMeterSizeDlg::LoadFields(const MeterFields& f) {
  shown_ = f;
  presets_->setCurrentIndex(MeterPresetIndex(f.blocks));
  const unsigned values[4] = {f.blocks, f.megabytes, f.minutes, f.seconds};
  for (int i = 0; i < 4; ++i) fields_[i]->setText(QString::number(values[i]));
}

bool CMeterSizeDlg::ReadFields(MeterFields& out, int* bad) const {
  unsigned values[4] = {};
  *bad = -1;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const qulonglong v = fields_[i]->text().trimmed().toULongLong(&ok);
    if (!ok || v < kMeterRanges[i].low || v > kMeterRanges[i].high) {
      *bad = i;
      return false;
    }
    values[i] = unsigned(v);
  }
  out = {values[0], values[1], values[2], values[3]};
  return true;
}

void CMeterSizeDlg::OnFieldLeft(int field) {
  // The conversion needs only the fields it starts from; it recomputes the others, so one typed value
  // also mends a size that opened out of range. Out of range values wait for OK and its message.
  const auto value = [this](int f, unsigned& out) {
    bool ok = false;
    const qulonglong v = fields_[f]->text().trimmed().toULongLong(&ok);
    if (!ok || v < kMeterRanges[f].low || v > kMeterRanges[f].high) return false;
    out = unsigned(v);
    return true;
  };
  unsigned a = 0, b = 0;
  switch (field) {
    case 0:
      if (value(0, a)) {
        // A chosen preset wins over typed blocks: the fields show again the size that will be kept.
        const unsigned preset = presets_->currentData().toUInt();
        if (preset != 0) LoadFields(MeterFromBlocks(preset));
        else if (a != shown_.blocks) LoadFields(MeterFromBlocks(a));
      }
      break;
    case 1:
      if (value(1, a) && a != shown_.megabytes) LoadFields(MeterFromMegabytes(a));
      break;
    default:
      if (value(2, a) && value(3, b) && (a != shown_.minutes || b != shown_.seconds)) LoadFields(MeterFromTime(a, b));
      break;
  }
}

bool CMeterSizeDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut)
    for (int f = 0; f < 4; ++f)
      if (watched == fields_[f]) OnFieldLeft(f);
  return QDialog::eventFilter(watched, event);
}

void CMeterSizeDlg::OnDetect() {
  long capacity = -1;
  if (CapacitySource()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    capacity = CapacitySource()();
    QApplication::restoreOverrideCursor();
  }
  if (capacity == -1 || capacity < 0) return;
  blocks_ = unsigned(capacity);
  LoadFields(MeterFromBlocks(blocks_));
}

void CMeterSizeDlg::accept() {
  for (int f = 0; f < 4; ++f)
    if (fields_[f]->hasFocus()) OnFieldLeft(f);
  MeterFields read;
  int bad = -1;
  if (!ReadFields(read, &bad)) {
    const MeterRange r = kMeterRanges[bad];
    GetMessageService().Show({FormatMessageText(LoadResString(IDS_METER_RANGE), {std::to_string(r.low), std::to_string(r.high)}),
                              GetAppName(), MB_OK | MB_ICONEXCLAMATION});
    fields_[bad]->setFocus();
    fields_[bad]->selectAll();
    return;
  }
  blocks_ = read.blocks;
  // A chosen preset wins over the typed numbers.
  if (const unsigned preset = presets_->currentData().toUInt(); preset != 0) blocks_ = preset;
  QDialog::accept();
}

void RunMeterSizeCommand(QWidget* parent) {
  CAppSettings& settings = GetAppSettings();
  CMeterSizeDlg dlg(parent);
  dlg.SetBlocks(settings.m_cdSize ? unsigned(settings.m_cdSize) : 1u);
  if (dlg.exec() != QDialog::Accepted) return;
  DiscCapacity& capacity = GetDiscCapacity();
  capacity.meterSize = long(dlg.Blocks());
  settings.m_cdSize = int(dlg.Blocks());
  // The size is the user's, not the project's: it goes to the registry at once and comes back at the
  // next start (the settings' own save leaves it out).
  WriteSettingInt("Recorder", "CD Size", settings.m_cdSize);
  if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->NotifyJobs(8, 0);
  if (CMainFrame* frame = CMainFrame::GetMainFrame()) frame->SetDiscUsage(capacity.usedBlocks, capacity.meterSize);
  if (CTessaroView* view = CTessaroView::GetView(); view && view->CDWindow()) {
    view->CDWindow()->SetMeterSize(dlg.Blocks());
    view->CDWindow()->RefreshTime();
  }
}
