/*
 * Lets the user pick how a recorder is reached and applies the pick before closing. FillDrives()
 * rebuilds the drive list, run by the constructor, by a newly taken recorder list and by a timer
 * that compares two marks of the bus state. Choice() turns the controls into an assignment, and
 * accept() applies it on a worker, closing only on success. The path behind each row is its item
 * data, so a row without data means no drive.
 */
#include "RecorderAssignDlg.h"
#include "QtText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QPointer>
#include <memory>
#include <utility>

#include "AppMessages.h"
#include "HtmlHelp.h"
#include "MessageService.h"
#include "RecordRoad.h"
#include "OpeningAside.h"
#include "RecordPaneTextIds.h"
#include "RecorderListAside.h"
#include "ScsiBus.h"
#include "ResStrings.h"
#include "FileDialog.h"

namespace {
// How often the dialog looks whether drives came (a node that opened late, a late answer).
constexpr int kDriveWatchMs = 250;
}  // namespace

void CRecorderAssignDlg::FillDrives() {
  // Both marks are taken before the drives are read: a drive that comes during the fill then
  // differs from the mark at the next tick and causes another fill.
  seenChanges_ = aspi::MediumChanges();
  seenScanning_ = aspi::OpeningUnderWay();
  // The path is remembered, not the row number, since the rows may shift between two fills.
  const QVariant chosen = drives_->currentData();
  drives_->clear();
  for (const std::string& drive : Q9RE_AssignableDrives()) {
    const QString path = QString::fromStdString(drive);
    drives_->addItem(path, path);
  }
  // The notice row carries no data, so Choice() gives an empty path for it and the next fill does
  // not try to select it again.
  if (drives_->count() == 0)
    drives_->addItem(Res(seenScanning_ || RecorderListPending() ? IDS_RP_LOOKING : IDS_AS_NO_DRIVES));
  else if (const int i = drives_->findData(chosen); chosen.isValid() && i >= 0)
    drives_->setCurrentIndex(i);
}

CRecorderAssignDlg::CRecorderAssignDlg(const RecorderAssignment& proposal, QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kSettings);
  setObjectName("RecorderAssignDlg");
  setWindowTitle(Res(IDS_AS_CAPTION));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Res(IDS_AS_INTRO), this));
  auto* grid = new QGridLayout;
  driveRadio_ = new QRadioButton(Res(IDS_AS_DRIVE), this);
  drives_ = new QComboBox(this);
  // The list must be filled before the proposal is looked up in it below.
  FillDrives();
  simRadio_ = new QRadioButton(Res(IDS_AS_SIMULATED), this);
  file_ = new QLineEdit(this);
  file_->setMinimumWidth(file_->fontMetrics().averageCharWidth() * 36);
  auto* browse = new QPushButton(Res(IDS_AS_BROWSE), this);
  grid->addWidget(driveRadio_, 0, 0, 1, 2);
  grid->addWidget(drives_, 1, 0, 1, 2);
  grid->addWidget(simRadio_, 2, 0, 1, 2);
  grid->addWidget(file_, 3, 0);
  grid->addWidget(browse, 3, 1);
  layout->addLayout(grid);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CRecorderAssignDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CRecorderAssignDlg::reject);
  // Picking a file also switches to the simulated recorder; a cancelled file dialog returns an
  // empty name and changes nothing. An existing disc file can be picked without an overwrite
  // question.
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString file = filedlg::ChooseFileToSave(this, Res(IDS_AS_CAPTION), file_->text(), Res(IDS_AS_FILTER),
                                                     QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty()) {
      file_->setText(file);
      simRadio_->setChecked(true);
    }
  });
  // A recorder the scan found is proposed in the drive list, simulated or not.
  const int listed = drives_->findData(QString::fromStdString(proposal.path));
  if (proposal.simulated && listed < 0) {
    simRadio_->setChecked(true);
    file_->setText(QString::fromStdString(proposal.path));
  } else {
    // A proposed device that is not listed leaves the row FillDrives() made current.
    driveRadio_->setChecked(true);
    if (listed >= 0) drives_->setCurrentIndex(listed);
  }
  // The list follows the scan: read again when it ended, when a drive came late and when a list is taken.
  OnRecorderListTaken(this, [this] { FillDrives(); });
  auto* watch = new QTimer(this);
  connect(watch, &QTimer::timeout, this, [this] {
    // Comparing the marks first avoids rebuilding the list four times a second under the user's
    // hand.
    if (aspi::MediumChanges() != seenChanges_ || aspi::OpeningUnderWay() != seenScanning_) FillDrives();
  });
  watch->start(kDriveWatchMs);
}

RecorderAssignment CRecorderAssignDlg::Choice() const {
  RecorderAssignment choice;
  choice.simulated = simRadio_->isChecked();
  if (choice.simulated) {
    choice.path = file_->text().trimmed().toStdString();
    return choice;
  }
  choice.path = drives_->currentData().toString().toStdString();  // none while no drive is listed
  // Searching back from position 0 tests the prefix only: "/dev/sr0" is a real drive,
  // "/home/disc.img" a simulated one, and an empty path stays not simulated.
  choice.simulated = !choice.path.empty() && choice.path.rfind("/dev/", 0) != 0;  // a simulated recorder's file
  return choice;
}

void CRecorderAssignDlg::accept() {
  // Applying a drive scans the buses again, opening every drive node: asked on a worker, the window served.
  const RecorderAssignment choice = Choice();
  auto answer = std::make_shared<std::pair<DWORD, std::string>>(0, std::string());
  // The window is served during the wait, so the dialog may be destroyed before the call returns.
  // The guard is then null and no member may be touched; the answer lives in the shared pair.
  QPointer<CRecorderAssignDlg> self(this);
  RunDriveQuestion([choice, answer] { answer->first = Q9RE_ApplyAssignment(choice, &answer->second); });
  if (!self) return;
  const std::string& error = answer->second;
  // Anything but 0 is a failure: the dialog stays open with the user's entries for another try.
  if (answer->first != 0) {
    GetMessageService().Show({FormatMessageText(LoadResString(IDS_AS_FAILED), {error}), GetAppName(),
                              MB_OK | MB_ICONEXCLAMATION});
    return;
  }
  QDialog::accept();
}
