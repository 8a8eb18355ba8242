/*
 * Runs the modal progress window of a write job on the GUI thread and supplies the job's grayer
 * window and image file question. RunProgressWindow shows the dialog, publishes it through
 * SetProgressWindow and then lets the worker start; the worker's calls reach the widgets through
 * RunOnGuiThread. Their lambdas capture the arguments by reference, so each has to finish before
 * its call returns. Cancelling sets param_.cancel but does not close the window; End does.
 */
#include "CProgressDlg.h"

#include <algorithm>
#include <random>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QStyle>
#include <QTreeWidget>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "FileDialogs.h"
#include "AppMessages.h"
#include "AppSettings.h"
#include "DocumentHostQt.h"
#include "GuiBridge.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "ShutdownRequest.h"
#include "aspi.h"

// The style adds widgets step by step, and the pointers of those left out stay null. The methods
// that fill first_, upper_, timeLeft_, buffer_, bufferGroup_ and targets_ test for that, while
// second_, overall_, percent_ and cancel_ exist in every style and are used directly.
CProgressDlg::CProgressDlg(QWidget* parent, WRITE_JOB_PARAM& param, int style) : QDialog(parent), param_(param) {
  setModal(true);
  setWindowTitle(QString::fromStdString(LoadResString(IDS_WR_PROGRESS)));
  auto* layout = new QVBoxLayout(this);
  // Style 1 has one text line and one bar; the others a line and a bar for the step and for the whole.
  if (style >= 2) {
    first_ = new QLabel(this);
    upper_ = new QProgressBar(this);
    layout->addWidget(first_);
    layout->addWidget(upper_);
  }
  second_ = new QLabel(this);
  overall_ = new QProgressBar(this);
  percent_ = new QLabel(FormatWriteText(LoadResString(IDS_WR_PERCENT), {"0"}).c_str(), this);
  for (QProgressBar* bar : {upper_, overall_}) {
    if (!bar) continue;
    bar->setRange(0, 100);
    bar->setTextVisible(false);
  }
  layout->addWidget(second_);
  layout->addWidget(overall_);
  layout->addWidget(percent_);
  if (style >= 3) {
    timeLeft_ = new QLabel(this);
    layout->addWidget(timeLeft_);
    bufferGroup_ = new QWidget(this);
    auto* grid = new QGridLayout(bufferGroup_);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* empty = new QLabel(QString::fromStdString(LoadResString(IDS_WR_BUFFER_EMPTY)), bufferGroup_);
    auto* title = new QLabel(QString::fromStdString(LoadResString(IDS_WR_BUFFER_STATUS)), bufferGroup_);
    auto* full = new QLabel(QString::fromStdString(LoadResString(IDS_WR_BUFFER_FULL)), bufferGroup_);
    title->setAlignment(Qt::AlignCenter);
    full->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buffer_ = new QProgressBar(bufferGroup_);
    buffer_->setRange(0, 100);
    buffer_->setTextVisible(false);
    grid->addWidget(empty, 0, 0);
    grid->addWidget(title, 0, 1);
    grid->addWidget(full, 0, 2);
    grid->addWidget(buffer_, 1, 0, 1, 3);
    bufferGroup_->setEnabled(false);
    layout->addWidget(bufferGroup_);
    SetTimeLeft(-1);
  }
  if (style >= 4) {
    targets_ = new QTreeWidget(this);
    targets_->setHeaderHidden(true);
    targets_->setRootIsDecorated(false);
    targets_->setMinimumHeight(80);
    layout->addWidget(targets_);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  connect(cancel_, &QPushButton::clicked, this, [this] { AskCancel(); });
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

void CProgressDlg::AskCancel() {
  if (ended_ || param_.cancel.load()) return;
  if (ShutdownRequested()) {  // closing on a signal: cancelled without a question
    param_.cancel = 1;
    cancel_->setEnabled(false);
    return;
  }
  if (!param_.gate.Pause(true)) return;
  const int answer = GetMessageService().Show(
      {LoadResString(IDS_WR_CANCEL_QUESTION), GetAppName(), MB_YESNO | MB_ICONQUESTION});
  if (answer == IDYES) {
    // The flag is set before the gate opens below, so a worker that resumes already finds it set.
    // Any other answer just lets the work go on.
    param_.cancel = 1;
    cancel_->setEnabled(false);
    second_->setText(QString::fromStdString(LoadResString(IDS_WR_CANCEL_ACKNOWLEDGED)));
  }
  param_.gate.Pause(false);
}

void CProgressDlg::StartWander() {
  if (wanderTimer_) return;
  wanderTimer_ = new QTimer(this);
  wanderTimer_->setInterval(5000);
  connect(wanderTimer_, &QTimer::timeout, this, [this] { Wander(); });
  wanderTimer_->start();
}

void CProgressDlg::StopWander() {
  if (wanderTimer_) wanderTimer_->stop();
  Confine({});
}

bool CProgressDlg::Wandering() const { return wanderTimer_ && wanderTimer_->isActive(); }

void CProgressDlg::Wander() {
  // The timer keeps running while the window is hidden, so wandering resumes at the first tick
  // after it is shown again.
  if (!isVisible()) {
    Confine({});
    return;
  }
  static std::mt19937 random{std::random_device{}()};
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
  const QRect frame = frameGeometry();
  // Room for the top left corner: a 1920 wide screen and a 420 wide frame give a span of 1500 and
  // an x from 0 to 1499. Without room the offset is 0, which also avoids a modulo by zero.
  const int spanX = area.width() - frame.width(), spanY = area.height() - frame.height();
  const int x = spanX > 0 ? int(random() % unsigned(spanX)) : 0;
  const int y = spanY > 0 ? int(random() % unsigned(spanY)) : 0;
  // The pointer's offset in the window is taken before the move, to put it back on the same spot
  // afterwards. An offset outside is clamped: 500 in a frame 420 wide becomes 419.
  const QPoint pointer = QCursor::pos() - frame.topLeft();
  move(area.topLeft() + QPoint(x, y));
  const QRect moved = frameGeometry();
  Confine(moved);
  QCursor::setPos(moved.topLeft() + QPoint(std::clamp(pointer.x(), 0, moved.width() - 1),
                                           std::clamp(pointer.y(), 0, moved.height() - 1)));
}

// There is no pointer confinement a window can ask for on every desktop: the pointer is put back inside
// the rectangle whenever it leaves it.
void CProgressDlg::Confine(const QRect& rect) {
  // The filter goes on only when a confinement begins and off only when it ends; a change from one
  // rectangle to another just replaces confinement_.
  if (confinement_.isNull() && !rect.isNull()) qApp->installEventFilter(this);
  if (!confinement_.isNull() && rect.isNull()) qApp->removeEventFilter(this);
  confinement_ = rect;
}

bool CProgressDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove && !confinement_.isNull()) {
    const QPoint at = QCursor::pos();
    // QRect::right() and bottom() are the last pixels inside: with left 100 and width 420, a
    // pointer at x 600 goes back to 519. The event itself is passed on in either case.
    if (!confinement_.contains(at))
      QCursor::setPos(std::clamp(at.x(), confinement_.left(), confinement_.right()),
                      std::clamp(at.y(), confinement_.top(), confinement_.bottom()));
  }
  return QDialog::eventFilter(watched, event);
}

// Does not call QDialog::reject, so neither Escape nor the close button ends the window while the
// worker still reports to it. With Cancel disabled the request is dropped.
void CProgressDlg::reject() {
  if (cancel_->isEnabled()) AskCancel();
}

void CProgressDlg::SetTitle(const CString& text) {
  RunOnGuiThread([&] { setWindowTitle(QString::fromStdString(text)); });
}

// -1 leaves a bar as it is, other values are clamped: 130 shows as 100 and -5 as 0. The percent
// text is rebuilt only when the overall value changes.
void CProgressDlg::SetPos(int upper, int overall) {
  RunOnGuiThread([&] {
    if (upper != -1 && upper_) upper_->setValue(std::clamp(upper, 0, 100));
    if (overall != -1 && std::clamp(overall, 0, 100) != overall_->value()) {
      overall_->setValue(std::clamp(overall, 0, 100));
      percent_->setText(QString::fromStdString(
          FormatWriteText(LoadResString(IDS_WR_PERCENT), {std::to_string(overall_->value())})));
    }
  });
}

// An empty text leaves its line unchanged. In style 1 both texts go to second_, so when both are
// given the second one stays.
void CProgressDlg::SetText(const CString& first, const CString& second) {
  RunOnGuiThread([&] {
    // Without a line of its own, the first text goes to the one line there is.
    if (!first.empty()) (first_ ? first_ : second_)->setText(QString::fromStdString(first));
    if (!second.empty()) second_->setText(QString::fromStdString(second));
  });
}

void CProgressDlg::Show(bool show) {
  RunOnGuiThread([&] {
    setVisible(show);
    if (!show) Confine({});
  });
}

void CProgressDlg::End(int code) {
  RunOnGuiThread([&] {
    // Set before done, because RunProgressWindow goes by this flag to tell an ended window from
    // one that was only hidden.
    ended_ = true;
    done(code);
  });
}

void CProgressDlg::SetTimeLeft(int seconds) {
  RunOnGuiThread([&] {
    if (!timeLeft_) return;
    // -1 blanks the line; other negative values count as 0. lastTimeLeft_ saves setting the same
    // text again.
    if (seconds == -1) {
      timeLeft_->clear();
      lastTimeLeft_ = -1;
    } else if (std::max(seconds, 0) != lastTimeLeft_) {
      lastTimeLeft_ = std::max(seconds, 0);
      timeLeft_->setText(QString::fromStdString(FormatTimeLeft(lastTimeLeft_)));
    }
  });
}

void CProgressDlg::SetBuffer(int percent) {
  RunOnGuiThread([&] {
    if (buffer_) buffer_->setValue(std::clamp(percent, 0, 100));
  });
}

void CProgressDlg::EnableBuffer(bool enable) {
  RunOnGuiThread([&] {
    if (bufferGroup_) bufferGroup_->setEnabled(enable);
  });
}

void CProgressDlg::EnableCancel(bool enable) {
  // Once the job is cancelled the button stays disabled, even when the worker asks for it.
  RunOnGuiThread([&] { cancel_->setEnabled(enable && !param_.cancel.load()); });
}

void CProgressDlg::SetTargetNames(const std::vector<std::string>& names) {
  RunOnGuiThread([&] {
    if (!targets_) return;
    targets_->clear();
    targetNames_ = names;
    // -1 marks a row without a result so far; a code that equals -1 as a LONG therefore leaves
    // such a row untouched.
    targetCodes_.assign(names.size(), -1);
    for (const std::string& name : names) new QTreeWidgetItem(targets_, QStringList{QString::fromStdString(name)});
  });
}

void CProgressDlg::SetTargetCodes(const std::vector<DWORD>& codes) {
  RunOnGuiThread([&] {
    if (!targets_) return;
    // Code k belongs to name k and row k. Surplus codes are ignored, and a row is redrawn only
    // when its code changes.
    for (size_t k = 0; k < codes.size() && k < targetNames_.size(); ++k) {
      if (LONG(codes[k]) == targetCodes_[k]) continue;
      targetCodes_[k] = LONG(codes[k]);
      const bool good = ResultAcceptable(codes[k]);
      QTreeWidgetItem* row = targets_->topLevelItem(int(k));
      row->setText(0, QString::fromStdString(TargetRowText(targetNames_[k], targetCodes_[k])));
      row->setIcon(0, style()->standardIcon(good ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical));
    }
  });
}

namespace {

int RunProgressWindow(WRITE_JOB_PARAM& param, WriteStartEvent& start, const std::function<void()>&, int style) {
  CProgressDlg dialog(CMainFrame::GetMainFrame(), param, style);
  if (GetProgressWander()) dialog.StartWander();
  // Published before the worker is started and withdrawn before the dialog, a local, is destroyed,
  // so that no pointer to it is left behind.
  SetProgressWindow(&dialog);
  // The worker starts once the window's modal loop runs and serves the bridge.
  QTimer::singleShot(0, &dialog, [&start] { start.Set(); });
  int result = dialog.exec();
  // Hiding the window (as the write does before its closing dialog) ends the modal loop early: the
  // bridge is served on until the worker ends the window, or that closing dialog could never come up.
  if (!dialog.Ended()) {
    while (!dialog.Ended()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The value exec returned came from the hiding; the one End passed to done is read here.
    result = dialog.result();
  }
  SetProgressWindow(nullptr);
  dialog.StopWander();  // the pointer goes free with the window
  return result;
}

// The image file's name and its description. The box for the artwork is shown grey: there is no artwork
// to put into the image.
BOOL AskImageFile(CString& path, CString& description) {
  constexpr UINT kIdsSaveArtwork = 5190005;  // "Save &Booklet, Label && Inlaycard-Information"
  FileSave dialog(path, "q9d", LoadResString(1034), LoadResString(kIdsSaveArtwork), CMainFrame::GetMainFrame());
  dialog.m_strDescription = description;
  // The program makes no artwork yet: the box stays grey and empty, and the setting stays as it was.
  dialog.m_bCheck = FALSE;
  dialog.CheckBox()->setEnabled(false);
  if (dialog.DoModal() != IDOK || dialog.selectedFiles().isEmpty()) return FALSE;
  path = dialog.selectedFiles().front().toStdString();
  description = dialog.m_strDescription;
  return TRUE;
}

}  // namespace

QWidget* CreateGrayerWindow(QWidget* owner) {
  auto* grayer = new QWidget(owner, Qt::Window | Qt::FramelessWindowHint);
  // The window deletes itself on close, so a holder needs a pointer that notices this, as the
  // QPointer in InstallWriteWindows does.
  grayer->setAttribute(Qt::WA_DeleteOnClose);
  grayer->setWindowTitle("QrX Grayer");
  grayer->setCursor(Qt::BlankCursor);
  grayer->setAutoFillBackground(true);
  QPalette palette = grayer->palette();
  palette.setColor(QPalette::Window, Qt::black);
  grayer->setPalette(palette);
  const QScreen* screen = QGuiApplication::primaryScreen();
  grayer->setGeometry(screen ? screen->geometry() : QRect(0, 0, 640, 480));
  grayer->show();
  return grayer;
}

void InstallWriteWindows() {
  // Becomes null when the window is deleted, so the next opening creates a new one. Opening twice
  // keeps the one there is, and closing without one does nothing.
  static QPointer<QWidget> grayer;
  SetGrayerHooks(
      [] {
        if (!grayer) grayer = CreateGrayerWindow(CMainFrame::GetMainFrame());
      },
      [] {
        if (grayer) grayer->close();
      });
  SetProgressRunner(&RunProgressWindow);
  SetImageFileAsker(&AskImageFile);
}

void RemoveWriteWindows() {
  SetGrayerHooks({}, {});
  SetProgressRunner({});
  SetImageFileAsker({});
}
