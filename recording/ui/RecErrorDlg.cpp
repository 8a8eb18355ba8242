/*
 * Puts a failed write to the user and carries the answer back into the engine's error record. The
 * constructor builds the controls from the record; accept() stores the chosen action, has
 * WriteReport() run while the log box is ticked, and then stores the retry speed.
 * RegisterRecErrorDialogs() wraps both kinds of dialog in hooks that run on the GUI thread. The
 * record is held by reference, so it must outlive the dialog.
 */
#include "RecErrorDlg.h"
#include "QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "AppMessages.h"
#include "AppSettings.h"
#include "DiagnosticReport.h"
#include "DocumentHostQt.h"
#include "DriveAnswers.h"
#include "GuiBridge.h"
#include "HtmlHelp.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "PathStrings.h"
#include "RecError.h"
#include "RecordRoad.h"
#include "RecorderJobHooks.h"
#include "ResStrings.h"
#include "SpeedCodes.h"
#include "WriteJob.h"
#include "FileDialog.h"

namespace {


constexpr UINT IDS_RE_RETRIEVING = 519;  // "retrieving information"

}  // namespace

CRecErrorDlg::CRecErrorDlg(RECJOB_ERROR& error, Kind kind, QWidget* parent) : QDialog(parent), error_(error), kind_(kind) {
  setProperty(kHelpPageProperty, guide::kRecording);
  const bool writeError = kind == Kind::WriteError;
  setWindowTitle(Res(writeError ? IDS_RE_TITLE : IDS_RE_CAPACITY_TITLE));
  auto* layout = new QVBoxLayout(this);
  // The message, the More info button and the speed list exist only for a write error. For the
  // other kind their pointers stay null, which is why accept() tests speeds_ first.
  if (writeError) {
    message_ = new QTextEdit(this);
    message_->setReadOnly(true);
    message_->setPlainText(Q(RecErrorMessage(error)));
    layout->addWidget(message_);
  }
  layout->addWidget(new QLabel(Q(ErrorCodesText(error)), this));
  layout->addWidget(new QLabel(Q(ErrorPositionText(error)), this));
  const CAppSettings& s = GetAppSettings();
  if (writeError) {
    explanation_ = ReadErrorExplanation(s.m_errorInfoFile, error.code, ProgramLanguageId());
    moreInfo_ = new QPushButton(Res(IDS_RE_MORE_INFO), this);
    // Without an explanation for this code the button is disabled, so the click handler never
    // shows an empty message.
    moreInfo_->setEnabled(!explanation_.empty());
    connect(moreInfo_, &QPushButton::clicked, this, [this] {
      GetMessageService().Show({explanation_, GetAppName(), MB_OK | MB_ICONINFORMATION});
    });
    layout->addWidget(moreInfo_, 0, Qt::AlignLeft);
    log_ = new QCheckBox(Res(IDS_RE_LOG_FILE), this);
  } else {
    // The label names the file because WriteReport() writes there without asking in this kind.
    log_ = new QCheckBox(Q(FormatWriteText(LoadResString(IDS_RE_LOG_FILE_NAMED), {s.m_errorReportFile})), this);
  }
  log_->setChecked(true);
  layout->addWidget(log_);
  auto* whatNow = new QLabel(Res(IDS_RE_WHAT_NOW), this);
  layout->addWidget(whatNow);
  choices_ = new QComboBox(this);
  whatNow->setBuddy(choices_);  // its access key reaches the choices; the "&" is not shown
  // Each row carries its action code as data, and accept() reads that back, so the order and
  // wording of the rows can change freely.
  for (const auto& [text, action] : writeError ? RecoveryChoices(error.allowed) : BeyondCapacityChoices(error.allowed))
    choices_->addItem(Res(text), QVariant::fromValue(uint(action)));
  // A single capacity choice is shown disabled, yet it stays the current row, so accept() still
  // stores its action.
  choices_->setEnabled(writeError || choices_->count() > 1);
  layout->addWidget(choices_);
  if (writeError) {
    layout->addWidget(new QLabel(Res(IDS_RE_RETRY_SPEED), this));
    speeds_ = new QComboBox(this);
    // The recorder's speeds come from the drive, asked on the dialog's own worker: the dialog shows at
    // once and the list fills when the answer came (until then no speed is chosen for the retry).
    if (const RECJOB_HEADER* record = error.speedRecord) {
      speeds_->setPlaceholderText(Res(IDS_RE_RETRIEVING));
      speeds_->setEnabled(false);
      const DWORD id = record->recorderId;
      // Flag 0x08 says that speed32 holds the record's speed instead of the 16-bit speed. Id and
      // speed are copied out here so that the worker does not read the engine's record.
      const DWORD current = (record->finalizeStyle & 0x08) ? record->speed32 : record->speed;
      auto* drive = new DriveAnswers(this);
      drive->Ask([this, id, current]() -> DriveAnswers::Answer {
        _RECORDER_EX* info = nullptr;  // the worker's own copy
        std::vector<DWORD> codes;
        int chosen = -1;
        // If the recorder cannot be read, chosen stays -1 and the codes stay empty: the list ends
        // up enabled without a row, and the retry keeps its speed.
        if (Q9RE_GetRecorderInfo(id, &info) == 0 && info) chosen = FillSpeedList(info, current, &codes, 0xFFFFFFFFu);
        // Only this returned part touches the widgets; it runs on the dialog's thread, not on the
        // worker.
        return [this, codes, chosen] {
          for (DWORD code : codes) speeds_->addItem(QString("%1x").arg(SpeedMultiplier(code)), QVariant::fromValue(uint(code)));
          speeds_->setCurrentIndex(chosen);
          speeds_->setPlaceholderText(QString());
          speeds_->setEnabled(true);
        };
      });
    }
    layout->addWidget(speeds_);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CRecErrorDlg::accept);
  layout->addWidget(buttons);
  setMinimumWidth(440);
}

void CRecErrorDlg::accept() {
  // The action goes in before the report is built, so the report's copy of the record holds it.
  // With no row to choose, the action stays as it came.
  if (choices_->currentIndex() >= 0) error_.action = choices_->currentData().toUInt();
  if (log_->isChecked()) WriteReport();
  if (speeds_ && speeds_->currentIndex() >= 0 && error_.speedRecord) {
    const DWORD code = speeds_->currentData().toUInt();
    RECJOB_HEADER& record = *error_.speedRecord;
    // The word field takes the low 16 bits: a code of 0x00012000 leaves 0x2000 here, while speed32
    // below takes the whole code if the flag is set.
    record.speed = WORD(code);
    if (record.finalizeStyle & 0x08) record.speed32 = code;
  }
  QDialog::accept();
}

// The write error's report goes into the file the user picks ("ZEBERROR.TXT" beside the report path
// proposed); the write-failure dialog's into the report path its check box names.
void CRecErrorDlg::WriteReport() {
  CString path = GetAppSettings().m_errorReportFile;
  if (kind_ == Kind::WriteError) {
    CreateUserStateFolder();  // the proposal's folder is there to open
    CString folder;
    GetPathFolder(path, folder);
    // A report path of "/a/b/report.txt" proposes "/a/b/ZEBERROR.TXT"; a path without a folder
    // proposes the bare name.
    QFileDialog dialog(this, QString(),
                       QString::fromStdString(folder.empty() ? CString("ZEBERROR.TXT") : folder + "/ZEBERROR.TXT"),
                       QtFileFilter(LoadResString(IDS_RE_TEXT_FILTER)));
    filedlg::ListByName(dialog);
    dialog.setObjectName("ErrorReportDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("txt");
    // Cancelling here drops only the report; accept() still goes on to store the speed and close.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    path = dialog.selectedFiles().front().toStdString();
  }
  // The report asks every drive: on a worker, the window served meanwhile (RunDriveQuestion's wait cursor).
  auto answer = std::make_shared<std::pair<bool, CString>>(false, CString());
  const RECJOB_ERROR error = error_;
  // The worker gets copies of the record and path. The inner copy is needed because captured
  // values are const in this lambda, while the builder takes a pointer it may write through.
  RunDriveQuestion([answer, error, path] {
    RECJOB_ERROR copy = error;
    answer->first = BuildDiagnosticReportAt(&copy, path, &answer->second);
  });
  const bool written = answer->first;
  const CString& failure = answer->second;
  if (!written)
    GetMessageService().Show({FormatWriteText(LoadResString(IDS_RE_REPORT_FAILED), {path + "\n" + failure}),
                              GetAppName(), MB_OK | MB_ICONEXCLAMATION});
}

void RegisterRecErrorDialogs() {
  // Starting from the hooks already installed keeps the ones this function does not set.
  RecorderJobHooks hooks = GetRecorderJobHooks();
  hooks.errorDialog = [](RECJOB_ERROR& error) {
    bool ok = false;
    // The lambda writes ok and uses error by reference, so this call must not return before the
    // dialog has closed.
    RunOnGuiThread([&] {
      CRecErrorDlg dialog(error, CRecErrorDlg::Kind::WriteError, CMainFrame::GetMainFrame());
      ok = dialog.exec() == QDialog::Accepted;
    });
    return ok;
  };
  hooks.beyondCapacityDialog = [](RECJOB_ERROR& error) {
    RunOnGuiThread([&] {
      CRecErrorDlg dialog(error, CRecErrorDlg::Kind::BeyondCapacity, CMainFrame::GetMainFrame());
      // The result is not passed on: a dialog closed without OK leaves error.action as it came.
      dialog.exec();
    });
  };
  SetRecorderJobHooks(std::move(hooks));
}
