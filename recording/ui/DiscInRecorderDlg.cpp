#include "DiscInRecorderDlg.h"
#include "QtText.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CWaitDlg.h"
#include "CapacityDlg.h"
#include "CommandRouter.h"
#include "DriveAnswers.h"
#include "DiscOperations.h"
#include "EngineErrorText.h"
#include "GuiBridge.h"
#include "HtmlHelp.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "RecordRoad.h"
#include "RecorderBusy.h"
#include "RecorderList.h"
#include "ResStrings.h"
#include "SettingsStore.h"
#include "TextFormat.h"
#include "WriteJob.h"

namespace {

enum : UINT {
  IDS_BUSY = 180,
  IDS_UNKNOWN = 235,
  IDS_EJECT = 337,
  IDS_LOAD = 338,
  IDS_COUNT_DOWN = 370,
  IDS_LOADED = 415,
  IDS_NO_DISC = 494,
  IDS_RETRIEVING = 519,
  IDS_TRAY_OUT = 567,
  IDS_NO_RECORDER = 482,
  IDS_TAB_INFO = 6020010,
  IDS_TAB_DETAILS = 6020011,
  IDS_TAB_TRACKS = 6020012,
  IDS_TAB_CLOSE = 6020013,
  IDS_TAB_ERASE = 6020014,
  IDS_CLOSE_TEXT = 6020030,
  IDS_FINALIZE_DISC = 6020031,
  IDS_FINALIZE_SESSION = 6020032,
  IDS_FINALIZE = 6020033,
  IDS_ERASE = 6020034,
  IDS_START_AFTER = 6020035,
  IDS_TIMEOUT = 6020036,
};

constexpr UINT kCmdRescanMedia = 32987;  // the source browser reads the drives' media again


void Say(const std::string& text, UINT icon) {
  if (!text.empty()) GetMessageService().Show({text, GetAppName(), MB_OK | icon});
}

}  // namespace

CDiscInRecorderDlg::CDiscInRecorderDlg(const DiscInRecorderArgs& args, QWidget* parent)
    : QDialog(parent), args_(args) {
  setProperty(kHelpPageProperty, guide::kRecording);
  setWindowTitle(Res(args.titleId ? args.titleId : args.requiredTracks == -1 ? IDS_DIR_INFORMATION : IDS_DIR_INSERT_DISC));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  tray_ = new QLabel(this);
  loadEject_ = new QPushButton(Res(IDS_LOAD), this);
  top->addWidget(tray_, 1);
  top->addWidget(loadEject_);
  layout->addLayout(top);

  pages_ = new QTabWidget(this);
  auto* info = new QWidget(pages_);
  infoForm_ = new QFormLayout(info);
  pages_->addTab(info, Res(IDS_TAB_INFO));
  auto* details = new QWidget(pages_);
  detailForm_ = new QFormLayout(details);
  pages_->addTab(details, Res(IDS_TAB_DETAILS));
  tracks_ = new QTreeWidget(pages_);
  tracks_->setRootIsDecorated(false);
  tracks_->setHeaderLabels({Res(564), Res(601), Res(985), Res(476), Res(603)});
  pages_->addTab(tracks_, Res(IDS_TAB_TRACKS));
  if (args.closeSessionPage) {
    closePage_ = new QWidget(pages_);
    auto* v = new QVBoxLayout(closePage_);
    auto* text = new QLabel(Res(IDS_CLOSE_TEXT), closePage_);
    text->setWordWrap(true);
    v->addWidget(text);
    closeMode_ = new QButtonGroup(closePage_);
    auto* disc = new QRadioButton(Res(IDS_FINALIZE_DISC), closePage_);
    auto* session = new QRadioButton(Res(IDS_FINALIZE_SESSION), closePage_);
    closeMode_->addButton(disc, 3);
    closeMode_->addButton(session, 2);
    session->setChecked(true);
    v->addWidget(disc);
    v->addWidget(session);
    auto* finalize = new QPushButton(Res(IDS_FINALIZE), closePage_);
    connect(finalize, &QPushButton::clicked, this, [this] { OnFinalize(); });
    v->addWidget(finalize, 0, Qt::AlignLeft);
    v->addStretch();
    pages_->addTab(closePage_, Res(IDS_TAB_CLOSE));
  }
  // The window is as wide as its tabs: their texts are never cut short.
  pages_->tabBar()->setElideMode(Qt::ElideNone);
  pages_->setUsesScrollButtons(false);
  layout->addWidget(pages_);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  layout->addWidget(status_);
  countDown_ = new QLabel(Res(IDS_TIMEOUT), this);
  countDown_->setVisible(args.timeoutSeconds >= 0);
  layout->addWidget(countDown_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setEnabled(false);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(false); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(loadEject_, &QPushButton::clicked, this, [this] { OnLoadEject(); });

  // The recorder the disc is for: named in the title when several are chosen, so a request for the second
  // is never taken for one for the first.
  selected_ = SelectRecorderFor(args) != 0;
  const CAppSettings& s = GetAppSettings();
  const DWORD recorderId = args.recorderId != 0xFFFFFFFFu ? args.recorderId
                           : s.m_recorderIds.empty()      ? 0xFFFFFFFFu
                                                          : s.m_recorderIds.front();
  if (selected_ && s.m_recorderCount > 1)
    setWindowTitle(windowTitle() + " (" + QString::fromStdString(GetRecorderDriveName(FindRecorder(recorderId))) + ")");
  drive_ = new DriveAnswers(this);
  const int page = args.initialPage == 3 ? pages_->indexOf(closePage_) : 0;
  pages_->setCurrentIndex(std::max(page, 0));
  ShowNoDisc();
  ShowAsking();
  loadEject_->setEnabled(false);
  // What the recorder can do (move its tray, erase) comes with its first answer.
  if (selected_ && recorderId != 0xFFFFFFFFu) {
    AskDrive([this, recorderId] {
      _RECORDER_EX* recorder = nullptr;  // the worker's own copy
      const bool known = Q9RE_GetRecorderInfo(recorderId, &recorder) == 0 && recorder;
      const DWORD writeModes = known ? recorder->writeModes : 0;
      const WORD eraseTypes = known ? recorder->eraseTypes : 0;
      return [this, known, writeModes, eraseTypes] { TakeRecorder(known, writeModes, eraseTypes); };
    });
  }
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
}

CDiscInRecorderDlg::~CDiscInRecorderDlg() = default;

void CDiscInRecorderDlg::TakeRecorder(bool known, DWORD writeModes, WORD eraseTypes) {
  if (!known) return;
  canMoveTray_ = (writeModes & 0x1) != 0;
  if (!(writeModes & 0x80000000u) || erasePage_) return;
  erasePage_ = new QWidget(pages_);
  auto* v = new QVBoxLayout(erasePage_);
  eraseType_ = new QComboBox(erasePage_);
  for (const auto& [text, type] : EraseTypesFor(eraseTypes)) eraseType_->addItem(Res(text), int(type));
  v->addWidget(eraseType_);
  startAfterErase_ = new QCheckBox(Res(IDS_START_AFTER), erasePage_);
  // While a write waits for a disc, it may go on once the disc is erased.
  startAfterErase_->setVisible(args_.timeoutSeconds >= 0);
  startAfterErase_->setChecked(args_.timeoutSeconds >= 0);
  v->addWidget(startAfterErase_);
  auto* erase = new QPushButton(Res(IDS_ERASE), erasePage_);
  connect(erase, &QPushButton::clicked, this, [this] { OnErase(); });
  v->addWidget(erase, 0, Qt::AlignLeft);
  v->addStretch();
  pages_->addTab(erasePage_, Res(IDS_TAB_ERASE));
  erasePage_->setEnabled(EraseApplies(disc_));
  if (args_.initialPage == 4) pages_->setCurrentWidget(erasePage_);
}

void CDiscInRecorderDlg::done(int result) {
  closed_ = true;
  QDialog::done(result);
}

bool CDiscInRecorderDlg::Asking() const { return drive_->Pending() > 0; }

void CDiscInRecorderDlg::AskDrive(std::function<std::function<void()>()> question) {
  drive_->Ask([this, question = std::move(question)]() -> DriveAnswers::Answer {
    std::function<void()> then = question();
    return [this, then = std::move(then)] {
      if (!closed_ && then) then();
    };
  });
}

BOOL CDiscInRecorderDlg::Run() {
  if (!selected_) {
    Say(LoadResString(IDS_NO_RECORDER), MB_ICONEXCLAMATION);
    return FALSE;
  }
  // Device changes are not acted on while the dialog waits for a disc.
  const bool busyBefore = g_bDeviceBusy.exchange(true);
  UpdateTrayStatus();
  timer_->start();
  const int result = exec();
  timer_->stop();
  g_bDeviceBusy = busyBefore;
  // The disc may have changed while the dialog was open: the source browser reads the media again.
  QTimer::singleShot(0, qApp, [] { GetCommandRouter().Execute(kCmdRescanMedia); });
  return result == QDialog::Accepted ? TRUE : FALSE;
}

void CDiscInRecorderDlg::Tick() {
  if (paused_ || polling_ || closed_) return;
  UpdateTrayStatus([this] { CountSecond(); });
}

void CDiscInRecorderDlg::CountSecond() {
  if (paused_) return;
  if (ok_->isEnabled()) ++seconds_;
  countDown_->setEnabled(ok_->isEnabled());
  if (args_.timeoutSeconds >= 0 && seconds_ >= args_.timeoutSeconds) {
    if (!trayClosedByTimeout_ && ReadSettingBool("Recorder", "Timeout Close Tray", FALSE)) {
      AskDrive([] {
        DWORD out = 0;
        Q9RE_OpenCloseTray(2, &out);
        return std::function<void()>();
      });
    }
    trayClosedByTimeout_ = true;
    seconds_ = args_.timeoutSeconds;
    Accept(true);
  }
}

void CDiscInRecorderDlg::UpdateTrayStatus(std::function<void()> then) {
  if (polling_) return;  // the question under way answers for this one too
  polling_ = true;
  AskDrive([this, then = std::move(then)] {
    const int status = QueryTrayStatus();
    return std::function<void()>([this, status, then] { TakeTrayStatus(status, then); });
  });
}

void CDiscInRecorderDlg::TakeTrayStatus(int status, const std::function<void()>& then) {
  const auto done = [this, &then](int stored) {
    lastTray_ = stored;
    polling_ = false;
    if (then) then();
  };
  if (args_.timeoutSeconds >= 0) {
    const int left = std::max(0, args_.timeoutSeconds - seconds_);
    char seconds[8];
    std::snprintf(seconds, sizeof seconds, "%02d", left % 60);
    countDown_->setText(QString::fromStdString(
        FormatWriteText(LoadResString(IDS_COUNT_DOWN), {std::to_string(left / 60), seconds})));
  }
  if (status == lastTray_) return done(status);
  switch (status) {
    case TRAY_LOADED:
      disc_ = nullptr;  // read again: nothing is accepted until then
      ok_->setEnabled(false);
      ShowAsking();
      loadEject_->setText(Res(IDS_EJECT));
      loadEject_->setEnabled(true);
      load_ = false;
      // The disc is read, and the tray asked once the drive is no longer busy, for the disc's check.
      AskDrive([this, then] {
        DWORD code = 0, status = 0;
        _DISC_EX* disc = nullptr;
        code = Q9RE_GetDiscInfo(1, &disc, &status);
        const bool read = code == 0 && disc && ResultAcceptable(status);
        const int tray = read ? WaitWhileTrayBusy(&QueryTrayStatus, 5000) : TRAY_NO_DISC;
        return std::function<void()>([this, then, read, disc, status, tray] {
          lastTray_ = TRAY_LOADED;
          polling_ = false;
          if (!read) {
            ShowNoDisc();
            tray_->setText(QString::fromStdString(EngineErrorText(status)));
            lastTray_ = TRAY_NO_DISC;  // read again at the next tick
          } else {
            ShowDisc(disc);
            if (!CheckDiscNow(true, tray)) lastTray_ = tray;
          }
          if (then) then();
        });
      });
      return;
    case TRAY_NO_DISC:
      tray_->setText(Res(IDS_NO_DISC));
      loadEject_->setText(Res(canMoveTray_ ? IDS_EJECT : IDS_LOAD));
      load_ = !canMoveTray_;
      loadEject_->setEnabled(true);
      break;
    case TRAY_OUT:
      tray_->setText(Res(canMoveTray_ ? IDS_TRAY_OUT : IDS_NO_DISC));
      loadEject_->setText(Res(IDS_LOAD));
      loadEject_->setEnabled(canMoveTray_);
      load_ = true;
      break;
    case TRAY_BUSY:
      tray_->setText(Res(IDS_BUSY));
      loadEject_->setEnabled(false);
      break;
    default:
      tray_->setText(Res(IDS_UNKNOWN));
      loadEject_->setText(Res(IDS_LOAD));
      loadEject_->setEnabled(true);
      load_ = true;
      break;
  }
  ShowNoDisc();
  ok_->setEnabled(false);
  done(status);
}

void CDiscInRecorderDlg::OnLoadEject() {
  loadEject_->setEnabled(false);  // one tray movement at a time
  AskDrive([this, load = load_] {
    DWORD out = 0;
    Q9RE_OpenCloseTray(load ? 2 : 9, &out);
    // The button comes back with the tray's state as the drive tells it after the move.
    return std::function<void()>([this] {
      lastTray_ = -1;
      UpdateTrayStatus();
    });
  });
}

void CDiscInRecorderDlg::FillRows(QFormLayout* form, std::vector<QLabel*>& values,
                                  const std::vector<std::pair<std::string, std::string>>& rows) {
  if (values.empty()) {
    for (const auto& row : rows) {
      values.push_back(new QLabel(form->parentWidget()));
      form->addRow(QString::fromStdString(row.first), values.back());
    }
  }
  for (size_t k = 0; k < rows.size() && k < values.size(); ++k)
    values[k]->setText(QString::fromStdString(rows[k].second));
}

void CDiscInRecorderDlg::ShowNoDisc() { ShowDisc(nullptr); }

void CDiscInRecorderDlg::ShowAsking() {
  // Until the drive answered, the tray line and every field say that it is being asked.
  tray_->setText(Res(IDS_RETRIEVING));
  for (QLabel* value : infoValues_) value->setText(Res(IDS_RETRIEVING));
  for (QLabel* value : detailValues_) value->setText(Res(IDS_RETRIEVING));
}

void CDiscInRecorderDlg::ShowDisc(_DISC_EX* disc) {
  disc_ = disc;
  if (disc_) tray_->setText(Res(IDS_LOADED));
  MarkClosedDisc(disc_);  // for the caller as well
  FillRows(infoForm_, infoValues_, DiscInfoRows(disc_, args_.requiredAddress, args_.requiredSize));
  FillRows(detailForm_, detailValues_, DiscDetailRows(disc_));
  tracks_->clear();
  for (const auto& row : DiscTrackRows(disc_)) {
    QStringList cells;
    for (const std::string& cell : row) cells << QString::fromStdString(cell);
    auto* item = new QTreeWidgetItem(tracks_, cells);
    for (int c = 0; c < 4; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  }
  if (closePage_) closePage_->setEnabled(CloseSessionApplies(disc_));
  if (erasePage_) erasePage_->setEnabled(EraseApplies(disc_));
}

bool CDiscInRecorderDlg::CheckDiscNow(bool automatic, int tray) {
  status_->clear();
  DiscCheckRequest q;
  q.requirements = args_.requirements;
  q.requiredAddress = args_.requiredAddress;
  q.requiredSize = args_.requiredSize;
  q.requiredTracks = args_.requiredTracks;
  q.oversizeAllowed = args_.oversizeAllowed != 0;
  const DiscCheckResult r = CheckDisc(disc_, disc_ ? tray : TRAY_NO_DISC, q, ReadDiscCheckContext());
  if (r.refusal) status_->setText(Res(r.refusal));
  else if (r.warning) status_->setText(Res(r.warning));
  ok_->setEnabled(r.accepted);
  if (r.accepted) ok_->setFocus();
  if (!r.accepted) return false;
  if (automatic) return r.mayContinue;
  if (r.warning && GetMessageService().Show({LoadResString(r.warning), GetAppName(), MB_OKCANCEL | MB_ICONEXCLAMATION}) != IDOK)
    return false;
  return true;
}

void CDiscInRecorderDlg::Accept(bool automatic) {
  if (accepting_) return;  // the drive is asked for the one under way
  if (!disc_) return AcceptWith(automatic, TRAY_NO_DISC);
  accepting_ = true;
  AskDrive([this, automatic] {
    const int tray = WaitWhileTrayBusy(&QueryTrayStatus, 5000);
    return std::function<void()>([this, automatic, tray] { AcceptWith(automatic, tray); });
  });
}

void CDiscInRecorderDlg::AcceptWith(bool automatic, int tray) {
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{accepting_};
  accepting_ = true;
  if (!CheckDiscNow(automatic, tray)) return;
  if (args_.oversizeAllowed && disc_ && BeyondCapacity(*disc_, args_.requiredSize, ReadDiscCheckContext().spaceBonus)) {
    // Writing beyond the medium's capacity is never started by the count-down; a person confirms it.
    if (automatic) return;
    // The test-run box starts as last answered; the write simulates first when it is kept checked.
    paused_ = true;
    const bool offerTestRun = args_.testRunPossible != FALSE;
    CCapacityDlg capacity(disc_->nextWritable + args_.requiredSize, disc_->leadOut,
                          offerTestRun && OversizeTestRunAsked(), this, offerTestRun);
    const int answer = capacity.DoModal();
    paused_ = false;
    if (answer == CCapacityDlg::kRetry) return;  // another disc may be inserted
    if (answer != CCapacityDlg::kProceed) {
      reject();
      return;
    }
    if (offerTestRun) StoreOversizeTestRun(capacity.TestRun());
  }
  accept();
}

std::string CDiscInRecorderDlg::RunAside(const std::function<std::string()>& operation, Feedback feedback) {
  paused_ = true;
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string text;
  if (feedback == Feedback::Wait) {
    // The drive works on the dialog's worker; its answer ends the wait dialog (only that ends it).
    CWaitDlg wait(this);
    drive_->Ask([&text, &wait, operation]() -> DriveAnswers::Answer {
      std::string said = operation();
      return [&text, &wait, said] {
        text = said;
        wait.EndWait();
      };
    });
    wait.DoModal();
  } else {
    WRITE_JOB_PARAM param;  // the window's cancel flag only: Cancel stays disabled
    WriteStartEvent start;
    bool answered = false;
    // On the dialog's drive worker, once the progress window is up; the worker ends the window.
    drive_->Ask([&text, &start, &answered, operation]() -> DriveAnswers::Answer {
      start.Wait();
      std::string said = operation();
      if (IProgressWindow* w = GetProgressWindow()) w->End(0);
      return [&text, &answered, said] {
        text = said;
        answered = true;
      };
    });
    int shown = 0;
    if (ProgressRunner runner = GetProgressRunner()) {
      try {
        shown = runner(param, start, {}, 1);
      } catch (...) {
        shown = 2;
      }
    } else {
      start.Set();
    }
    if (shown == 2) start.Abandon();  // no window: the operation runs without one
    // The answer comes through the event loop; the window is served until then.
    while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QApplication::restoreOverrideCursor();
  // The disc changed under the operation: nothing of the old one is shown or accepted until it is read again.
  disc_ = nullptr;
  ShowNoDisc();
  ShowAsking();
  status_->clear();
  ok_->setEnabled(false);
  setEnabled(true);
  lastTray_ = -1;  // the disc is read again at the next tick
  paused_ = false;
  return text;
}

void CDiscInRecorderDlg::OnFinalize() {
  if (!disc_ || !ReserveRecorders(FALSE)) return;
  const BYTE mode = BYTE(closeMode_->checkedId());
  Say(RunAside([mode] { return FinalizeDisc(mode); }, Feedback::Progress), MB_ICONEXCLAMATION);
  ReleaseRecorders();
  UpdateTrayStatus();
}

void CDiscInRecorderDlg::OnErase() {
  if (GetMessageService().Show({LoadResString(IDS_DO_ERASE_WARNING), GetAppName(), MB_YESNO | MB_ICONQUESTION}) != IDYES)
    return;
  if (eraseType_->currentIndex() < 0 || !ReserveRecorders(FALSE)) return;
  const DWORD type = DWORD(eraseType_->currentData().toInt());
  const bool goOn = startAfterErase_->isChecked();
  const std::string text = RunAside([type, goOn] { return EraseDisc(type, goOn); }, Feedback::Wait);
  Say(text, text == LoadResString(IDS_DO_BLANKED) ? MB_ICONINFORMATION : MB_ICONEXCLAMATION);
  ReleaseRecorders();
  UpdateTrayStatus();
}

void RegisterDiscInRecorderDialog() {
  SetDiscInRecorderRunner([](const DiscInRecorderArgs& args, _DISC_EX** disc) {
    BOOL result = FALSE;
    // The write's worker asks for a new disc from its own thread: the dialog lives on the GUI thread.
    RunOnGuiThread([&] {
      CDiscInRecorderDlg dialog(args, CMainFrame::GetMainFrame());
      result = dialog.Run();
      if (disc) *disc = dialog.Disc();
    });
    return result;
  });
}
