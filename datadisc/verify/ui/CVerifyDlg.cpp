/*
 * Lets the user pick an optical drive and a log path, then starts the compare of a data-disc
 * project with the disc in that drive. The registered command fills the dialog from the settings,
 * and an accepted dialog writes its choices back to them. The chosen mount point is then resolved
 * to a device, because a mount point changes with the disc while the device stays the same. From
 * there the compare gets callbacks that look up the label and folder by device, so a later disc of
 * a set is found wherever it is mounted.
 */
#include "CVerifyDlg.h"
#include "QtText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "DiscVerifyCommand.h"
#include "DriveTypes.h"
#include "FileDialogs.h"
#include "FileOps.h"
#include "HtmlHelp.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "MountTable.h"
#include "PathStrings.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "VerifyCommand.h"
#include "VerifyTextIds.h"

namespace {

constexpr UINT IDS_VERIFY_DRIVE_LABEL = 6110000;
constexpr UINT IDS_VERIFY_LOG_LABEL = 6110001;
constexpr UINT IDS_VERIFY_SELECT = 6110002;
constexpr UINT IDS_VERIFY_LOG_NOT_WRITABLE = 438;
constexpr UINT IDS_VERIFY_LOG_FILTER = 483;



// The full path of a log name: a relative name lies in the user's own log folder (beside the program's
// log), never in whatever folder the program was started from.
CString FullPath(const CString& path) {
  // With the program's log at /home/u/logs/cd.log, "verify.log" becomes /home/u/logs/verify.log.
  // An empty or absolute path comes back as it is, and so does a relative one when the program's
  // log has no folder.
  if (path.empty() || path[0] == '/') return path;
  CString folder;
  GetPathFolder(GetAppSettings().m_cdLogFile, folder);
  if (folder.empty()) return path;
  return folder.back() == '/' ? folder + path : folder + "/" + path;
}

// Returns a reference to the one stored function, so that SetDefaultDriveSource can replace it by
// assignment.
std::function<CString()>& DefaultDriveSource() {
  static std::function<CString()> source = [] { return CString(DefaultRecorderDriveName()); };
  return source;
}

// The list is built anew on each call, so callers see discs mounted or removed since the last one.
std::vector<SourceVolume> OpticalVolumes() {
  std::vector<SourceVolume> optical;
  for (const SourceVolume& volume : ReadSourceVolumes())
    if (volume.driveType == DRIVE_CDROM) optical.push_back(volume);
  return optical;
}

}  // namespace

CVerifyDlg::CVerifyDlg(QWidget* parent) : QDialog(parent) {
  setProperty(kHelpPageProperty, guide::kDataDisc);
  setWindowTitle(Q(LoadResString(IDS_VERIFY_TITLE)));
  drives_ = new QComboBox(this);
  log_ = new QLineEdit(this);
  auto* select = new QPushButton(Q(LoadResString(IDS_VERIFY_SELECT)), this);
  connect(select, &QPushButton::clicked, this, [this] { OnSelectLog(); });
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(log_, 1);
  logRow->addWidget(select);
  auto* form = new QFormLayout;
  form->addRow(Q(LoadResString(IDS_VERIFY_DRIVE_LABEL)), drives_);
  // The label of a row of several widgets takes its access key to the path field.
  auto* logLabel = new QLabel(Q(LoadResString(IDS_VERIFY_LOG_LABEL)), this);
  logLabel->setBuddy(log_);
  form->addRow(logLabel, logRow);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The call through QDialog::accept is virtual, so OK runs this class's override with its log
  // check.
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons_);
}

QPushButton* CVerifyDlg::OkButton() const { return buttons_->button(QDialogButtonBox::Ok); }

// Takes effect the next time the dialog fills its drives. An empty function is allowed: with no
// stored drive, the first one is then chosen.
void CVerifyDlg::SetDefaultDriveSource(std::function<CString()> source) { DefaultDriveSource() = std::move(source); }

void CVerifyDlg::FillDrives() {
  drives_->clear();
  // Items are added in the order of this list, so index k below means the same drive in both.
  const std::vector<SourceVolume> volumes = OpticalVolumes();
  for (const SourceVolume& volume : volumes) drives_->addItem(Q(volume.mountPoint));
  // Without a stored drive the default recorder's is taken. A drive is named by its mount point or its
  // device.
  const CString wanted = !m_strDrive.empty() ? m_strDrive : DefaultDriveSource() ? DefaultDriveSource()() : CString();
  // Stays at the first drive when nothing matches, for example when the stored mount point
  // belonged to another disc.
  int chosen = 0;
  for (int k = 0; k < drives_->count(); ++k)
    if (!wanted.empty() && (drives_->itemText(k).startsWith(Q(wanted)) || volumes[size_t(k)].source == wanted)) {
      chosen = k;
      break;
    }
  if (drives_->count() > 0) drives_->setCurrentIndex(chosen);
  // Without a mounted optical disc there is nothing to compare, so OK stays disabled.
  OkButton()->setEnabled(drives_->count() > 0);
}

// The caller sets m_strDrive and m_strLogFile beforehand; they hold the user's choices only after
// IDOK.
int CVerifyDlg::DoModal() {
  FillDrives();
  log_->setText(Q(m_strLogFile));
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CVerifyDlg::accept() {
  const CString log = log_->text().toStdString();
  if (!IsFileWritableStr(log)) {
    GetMessageService().Show({LoadResString(IDS_VERIFY_LOG_NOT_WRITABLE), {}, MB_OK | MB_ICONEXCLAMATION});
    return;
  }
  // Stored only once the log path has passed, so a refused path or Cancel leaves the caller's
  // values untouched.
  m_strLogFile = log;
  m_strDrive = drives_->currentText().toStdString();
  QDialog::accept();
}

// Only the text field changes here; the path is checked when the dialog is accepted.
void CVerifyDlg::OnSelectLog() {
  FileSave dialog(log_->text().toStdString(), "log", LoadResString(IDS_VERIFY_LOG_FILTER), {}, this);
  if (dialog.DoModal() == IDOK && !dialog.selectedFiles().isEmpty()) log_->setText(dialog.selectedFiles().front());
}

// Needs the exact mount point, as the combo shows it. The outputs are left alone on FALSE.
BOOL CVerifyDlg::ResolveDrive(const CString& drive, CString& mountPoint, CString& label, CString* device) {
  for (const SourceVolume& volume : OpticalVolumes())
    if (volume.mountPoint == drive) {
      mountPoint = volume.mountPoint;
      label = VolumeLabelOf(volume.source);
      if (device) *device = volume.source;
      return TRUE;
    }
  return FALSE;
}

// Searches by device: /dev/sr0 may be at "Test Volume_1" now and at "Test Volume_2" after a disc
// change.
BOOL CVerifyDlg::DiscInDevice(const CString& device, CString& mountPoint, CString& label) {
  for (const SourceVolume& volume : OpticalVolumes())
    if (volume.source == device) {
      mountPoint = volume.mountPoint;
      label = VolumeLabelOf(volume.source);
      return TRUE;
    }
  return FALSE;
}

void RegisterDiscVerifyStep() {
  SetDiscVerifyCommand([](CCDJob& job) {
    auto* dataDisc = dynamic_cast<CCDJobFSys*>(&job);
    // Jobs of other kinds have no data-disc project to compare, so the command does nothing for
    // them.
    if (!dataDisc) return;
    CAppSettings& settings = GetAppSettings();
    CVerifyDlg dialog(CMainFrame::GetMainFrame());
    dialog.m_strDrive = settings.m_verifyDrive;
    dialog.m_strLogFile = FullPath(settings.m_verifyLog.empty() ? CString("verify.log") : settings.m_verifyLog);
    if (dialog.DoModal() != IDOK) return;
    settings.m_verifyDrive = dialog.m_strDrive;
    settings.m_verifyLog = dialog.m_strLogFile;
    CString mountPoint, label, device;
    // The disc may have been unmounted while the dialog was open; the command then ends, with the
    // settings already stored.
    if (!CVerifyDlg::ResolveDrive(dialog.m_strDrive, mountPoint, label, &device)) return;
    // The drive is its device: each disc put in is mounted under a folder of its own. Its label and its
    // folder are read again from the mount table whenever they are needed.
    auto readLabel = [device] {
      // An empty label tells the compare that no disc of this device is mounted at the moment.
      CString where, now;
      return CVerifyDlg::DiscInDevice(device, where, now) ? now : CString();
    };
    auto readRoot = [device] {
      CString where, now;
      return CVerifyDlg::DiscInDevice(device, where, now) ? where : CString();
    };
    // mountPoint is the folder of the disc mounted at the start; readRoot supplies the folder
    // after a change of disc.
    RunDiscVerify(*dataDisc, mountPoint, readLabel, dialog.m_strLogFile, readRoot);
  });
}
