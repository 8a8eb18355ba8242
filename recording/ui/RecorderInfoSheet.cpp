/*
 * Builds the recorder information sheet in two stages. What the program and the kernel know is
 * filled in at once, while the rows only the drive can answer start with a waiting text.
 * AskRecorder() then collects those on a worker, and ShowAnswer() writes them into the finished
 * pages on the sheet's thread. The two stages meet through page numbers and through label ids used
 * as object names, so both sides must be changed together.
 */
#include "RecorderInfoSheet.h"
#include "QtText.h"

#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "CPropertyPage.h"
#include "DriveAnswers.h"
#include "RecordPaneRules.h"
#include "RecordPaneTextIds.h"
#include "RecorderInfoText.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "SystemInfo.h"
#include "TPropertySheet.h"
#include "proc.h"
#include "recdetails.h"

namespace {


// The text behind id must hold one conversion for an unsigned long; a result over 63 characters is
// cut.
CString Format(UINT id, unsigned long value) {
  char text[64];
  std::snprintf(text, sizeof text, LoadResString(id).c_str(), value);
  return text;
}

// A page of label and value rows; values can be selected and copied.
CPropertyPage* FormPage(UINT title, std::initializer_list<std::pair<UINT, CString>> rows) {
  auto* page = new CPropertyPage(LoadResString(title));
  auto* form = new QFormLayout(page);
  for (const auto& [label, value] : rows) {
    auto* field = new QLabel(QString::fromStdString(value), page);
    // SetField() finds the value by this name, so a label id may appear only once on a page. The
    // version label stands on two pages, which is why the search starts from a page and not from
    // the sheet.
    field->setObjectName(QString::number(label));
    // Plain text keeps a string reported by a drive from being taken for markup.
    field->setTextFormat(Qt::PlainText);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setWordWrap(true);
    form->addRow(Res(label), field);
  }
  return page;
}

}  // namespace

TPropertySheet* BuildRecorderInfoSheet(const _q9recengdevice* device, QWidget* parent) {
  return BuildRecorderInfoSheet(device, parent, proc::ProgramPath());
}

namespace {

constexpr UINT IDS_INFO_RETRIEVING = 519;
constexpr char kAnswered[] = "driveAnswered";

// What the drive answers for the sheet; asked on the sheet's worker.
struct DriveFacts {
  _RECORDER_EX info{};
  Q9RE_RECORDER_DETAILS details{};
};

DriveFacts AskRecorder(DWORD id) {
  // Both records start zeroed, so a question that fails leaves zeros and empty texts, which
  // ShowAnswer() treats as unknown or replaces from the other record where it can.
  DriveFacts facts;
  _RECORDER_EX* engineInfo = nullptr;  // the worker's own copy
  if (Q9RE_GetRecorderInfo(id, &engineInfo) == 0 && engineInfo) facts.info = *engineInfo;
  Q9RE_GetRecorderDetails(id, &facts.details);
  return facts;
}

void SetField(QWidget* page, UINT label, const CString& value) {
  // A label the page does not have is passed over.
  if (auto* field = page->findChild<QLabel*>(QString::number(label))) field->setText(QString::fromStdString(value));
}

// Fills the rows the drive answered.
void ShowAnswer(TPropertySheet* sheet, const DriveFacts& facts) {
  const _RECORDER_EX& info = facts.info;
  const Q9RE_RECORDER_DETAILS& details = facts.details;
  const auto known = [](const std::string& text) { return text.empty() ? LoadResString(IDS_REC_UNKNOWN) : text; };
  // Pages are reached by number: 0 general, 1 driver, 2 capabilities, 3 other. This is the order
  // in which BuildRecorderInfoSheet() adds them.
  QWidget* general = sheet->GetPage(0);
  SetField(general, IDS_REC_DEVICE_ID, info.product);
  SetField(general, IDS_REC_VENDOR, info.vendor);
  SetField(general, IDS_REC_VERSION, info.revision);
  const CString connection =
      std::string(details.driverKind) == "simulated" ? LoadResString(IDS_REC_SIMULATED) : CString(details.driverKind);
  SetField(sheet->GetPage(1), IDS_REC_CONNECTION, known(connection));
  auto* list = sheet->GetPage(2)->findChild<QListWidget*>("CapabilityList");
  list->clear();
  for (const CapabilityRow& row : RecorderCapabilityRows(info.writeModes, info.features, details.audioRead != 0)) {
    auto* item = new QListWidgetItem(Res(row.textId), list);
    item->setFlags(Qt::ItemIsEnabled);  // the marks cannot be changed
    item->setCheckState(row.present ? Qt::Checked : Qt::Unchecked);
  }
  // Speeds come from the engine's record first and from the details only if it has none. The
  // buffer goes the other way round: details of 0 KB with 2048 KB in the engine's record show
  // 2048.
  const DWORD speeds = RecorderSpeedWord(&info) ? RecorderSpeedWord(&info) : details.speedMask;
  const unsigned long buffer = details.bufferKb ? details.bufferKb : info.bufferKb;
  QWidget* other = sheet->GetPage(3);
  SetField(other, IDS_REC_BUFFER, Format(IDS_REC_KB, buffer));
  SetField(other, IDS_REC_WRITE_SPEEDS, FormatWriteSpeeds(speeds, info.writeModes, info.features));
  SetField(other, IDS_REC_TRANSFER_RATE, Format(IDS_REC_KB_PER_SEC, details.transferRateKb));
  SetField(other, IDS_REC_SERIAL, FormatSerialNumber(details.serial));
  // Set last, so RecorderInfoAnswered() turns true only once the rows are filled.
  sheet->setProperty(kAnswered, true);
}

}  // namespace

bool RecorderInfoAnswered(const TPropertySheet* sheet) { return sheet->property(kAnswered).toBool(); }

TPropertySheet* BuildRecorderInfoSheet(const _q9recengdevice* device, QWidget* parent, const std::string& module) {
  auto* sheet = new TPropertySheet(IDS_REC_INFO_CAPTION, parent);
  sheet->setObjectName("RecorderInfoSheet");
  sheet->SetIconId(339);
  // Without a device the sheet has no pages and asks no question. It counts as answered at once,
  // or a caller waiting for the answer would wait forever.
  if (!device) {
    sheet->setProperty(kAnswered, true);
    return sheet;
  }
  // What the drive itself answers shows once it came: meanwhile its rows say that it is being asked.
  const CString asking = LoadResString(IDS_INFO_RETRIEVING);
  sheet->AddPage(FormPage(IDS_REC_PAGE_GENERAL, {{IDS_REC_DEVICE_NAME, device->name},
                                                 {IDS_REC_DEVICE_ID, asking},
                                                 {IDS_REC_VENDOR, asking},
                                                 {IDS_REC_VERSION, asking},
                                                 {IDS_REC_HOST, std::to_string(int(device->host))},
                                                 {IDS_REC_ID, std::to_string(int(device->target))}}));

  // The engine is part of the program: its file names the module; the system's device serves the drive.
  // The version row names the number only: its label says "Version".
  CString copyright, description;
  // An empty module path skips both version lookups, and the four module rows then read as
  // unknown.
  const CString version = module.empty() ? CString() : ModuleVersionNumber(module.c_str());
  if (!module.empty()) GetModuleVersionInfo(module.c_str(), nullptr, &copyright, &description);
  // The kernel's entry is looked up by host, target and lun. If it has no address, one is put
  // together from the same numbers: host 1, target 2, lun 0 gives "1:0:2:0".
  const aspi::KernelDevice kernel = aspi::KernelDeviceAt(device->host, device->target, device->lun);
  const auto known = [](const std::string& text) { return text.empty() ? LoadResString(IDS_REC_UNKNOWN) : text; };
  // A recorder the kernel does not know (a simulated one) has the address of our own bus, as on the General page.
  const std::string address = !kernel.address.empty() ? kernel.address
                                                      : std::to_string(int(device->host)) + ":0:" +
                                                            std::to_string(int(device->target)) + ":" +
                                                            std::to_string(int(device->lun));
  sheet->AddPage(FormPage(IDS_REC_PAGE_DRIVER, {{IDS_REC_MODULE, known(module)},
                                                {IDS_REC_VERSION, known(version)},
                                                {IDS_REC_COPYRIGHT, known(copyright)},
                                                {IDS_REC_DESCRIPTION, known(description)},
                                                {IDS_REC_CONNECTION, asking},
                                                {IDS_REC_KERNEL_DRIVER, known(kernel.driver)},
                                                {IDS_REC_DEVICE_NODE, known(kernel.node)},
                                                {IDS_REC_SCSI_ADDRESS, address}}));

  auto* caps = new CPropertyPage(LoadResString(IDS_REC_PAGE_CAPABILITIES));
  auto* capsLayout = new QVBoxLayout(caps);
  capsLayout->setContentsMargins(5, 5, 5, 5);
  // The list is filled with the rows for all flags set, measured, and emptied again, so its size
  // does not depend on what the drive will answer.
  auto* list = new QListWidget(caps);
  list->setObjectName("CapabilityList");
  list->setSelectionMode(QAbstractItemView::NoSelection);
  // Sized for every row in full: wide enough for the longest text, tall enough for most rows.
  for (const CapabilityRow& row : RecorderCapabilityRows(0xFFFFFFFFu, 0xFFFFFFFFu, true))
    (new QListWidgetItem(Res(row.textId), list))->setCheckState(Qt::Unchecked);  // with its mark, as filled
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A column of 200, a frame of 1 and a scroll bar of 16 give 200 + 2 + 16 + 8 = 226 pixels. Room
  // for the vertical bar is counted in because the horizontal one is switched off and could not
  // reveal a cut text.
  list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                        list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
  // Fifteen rows of 18 pixels with a frame of 1 give 272; further rows are reached by scrolling.
  list->setMinimumHeight(list->sizeHintForRow(0) * 15 + 2 * list->frameWidth());
  // Only after measuring, since the size hints come from the rows present. The list then stays
  // empty until ShowAnswer() fills it.
  list->clear();
  capsLayout->addWidget(list);
  sheet->AddPage(caps);

  sheet->AddPage(FormPage(IDS_REC_PAGE_OTHER, {{IDS_REC_BUFFER, asking},
                                               {IDS_REC_WRITE_SPEEDS, asking},
                                               {IDS_REC_TRANSFER_RATE, asking},
                                               {IDS_REC_SERIAL, asking}}));
  // The drive is asked on the sheet's own worker; the sheet answers the user meanwhile.
  auto* drive = new DriveAnswers(sheet);
  // The id is packed here, by value, so the worker does not need the device after this function
  // returns.
  drive->Ask([sheet, id = PackedRecorderId(*device)]() -> DriveAnswers::Answer {
    const DriveFacts facts = AskRecorder(id);
    return [sheet, facts] { ShowAnswer(sheet, facts); };
  });
  return sheet;
}

void ShowRecorderInfo(const _q9recengdevice* device, QWidget* parent) {
  // The sheet is deleted when the modal loop ends, whether or not the drive has answered by then.
  std::unique_ptr<TPropertySheet> sheet(BuildRecorderInfoSheet(device, parent));
  sheet->DoModal();
}
