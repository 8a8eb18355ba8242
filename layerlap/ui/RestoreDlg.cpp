/*
 * Lists the split files found on mounted volumes and restores the one the user picks. A scan
 * thread fills catalog_, FillList copies the entries to show into shown_, and OnOK hands the
 * chosen record to a worker thread, whose questions and progress come back through
 * DialogRestoreUi. WorkerEnded then resets the window, which asks for the next scan. Widgets
 * belong to the window's thread, so both threads post calls to it and the waiting loops here keep
 * processing events. InitDialog has to run before the list or a restore is used, because it
 * creates the controls.
 */
#include "RestoreDlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

#include "LayerlapTextIds.h"
#include "ResStrings.h"
#include "RestoreRequest.h"
#include "ShortenToWidth.h"
#include "FileDialog.h"

namespace {

constexpr const char* kCaption = "Layerlap";
constexpr int kItemHeight = 36;

QString Text(UINT id) { return QString::fromStdString(LoadResString(id)); }

// Two lines per record: name and disc label, then the file's folder when the set was written.
class FileItemDelegate : public QStyledItemDelegate {
 public:
  explicit FileItemDelegate(const std::vector<CSplitFileEntry>* shown) : shown_(shown) {}
  // As wide as the list shows it (never wider, which would put the label under the scroll bar).
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(1, kItemHeight); }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(option.rect, selected ? Qt::black : Qt::white);
    p->setPen(selected ? Qt::white : Qt::black);
    const QRect r = option.rect;
    const int line = option.fontMetrics.height();
    const int at = index.data(Qt::UserRole).toInt();
    if (at < 0 || size_t(at) >= shown_->size()) {
      p->drawText(r.left() + 5, r.top() + line, index.data(Qt::DisplayRole).toString());
    } else {
      const CSplitFileEntry& e = (*shown_)[size_t(at)];
      // The name ends 5 pixels before the disc's label; the path fits the row less its margins.
      const QString label = QString::fromStdString(e.volumeLabel);
      // With a row from x 0 to 299 and a label 60 pixels wide, the label starts at 299 - 60 - 5 =
      // 234. The name starts at 5 and has 234 - 5 - 5 = 224 pixels of room.
      const int labelAt = r.right() - option.fontMetrics.horizontalAdvance(label) - 5;
      const QString name = QString::fromStdString(e.fileName);
      p->drawText(r.left() + 5, r.top() + line, ShortenToWidth(name, option.fontMetrics, labelAt - 5 - (r.left() + 5)));
      p->setPen(selected ? QColor(0xA0, 0xA0, 0xA0) : Qt::black);
      p->drawText(labelAt, r.top() + line, label);
      p->setPen(selected ? Qt::white : Qt::black);
      const QString path = QString::fromStdString(e.GetFilePathName(true));
      p->drawText(r.left() + 5, r.bottom() - 2, ShortenToWidth(path, option.fontMetrics, r.width() - 10));
    }
    if (option.state & QStyle::State_HasFocus) p->drawRect(r.adjusted(0, 0, -1, -1));
  }

 private:
  const std::vector<CSplitFileEntry>* shown_;
};

}  // namespace

// The worker's questions and reports, carried to the window's thread.
class DialogRestoreUi : public IRestoreUi {
 public:
  explicit DialogRestoreUi(CRestoreDlg* dlg) : dlg_(dlg) {}
  bool AskInsertDisc(const std::string& text) override {
    return Ask(QString::fromStdString(text), QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  }
  bool AskForDisc(const std::string& label) override {
    QString text = Text(IDS_LL_INSERT_DISC);
    text.replace("%s", QString::fromStdString(label));
    return Ask(text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
  }
  void Message(const std::string& text, bool information) override {
    OnGui([text, information] {
      QMessageBox box(information ? QMessageBox::Information : QMessageBox::NoIcon, kCaption,
                      QString::fromStdString(text), QMessageBox::Ok);
      box.exec();
    }, true);
  }
  void SystemError(int error) override {
    OnGui([error] {
      QMessageBox box(QMessageBox::Critical, Text(IDS_LL_ERROR_CAPTION), QString::fromLocal8Bit(std::strerror(error)),
                      QMessageBox::Ok);
      box.exec();
    }, true);
  }
  void Status(const std::string& text) override {
    CRestoreDlg* d = dlg_;
    // Queued without waiting, so the text is captured by value: the caller's string may be gone
    // when the lambda runs.
    OnGui([d, text] { d->status_->SetText(QString::fromStdString(text)); }, false);
  }
  void Progress(int percent, unsigned mib, const std::string& text) override {
    CRestoreDlg* d = dlg_;
    OnGui([d, percent, mib, text] {
      d->current_->setValue(std::min(percent, 100));
      d->overall_->setValue(int(mib));
      d->progressText_->SetText(QString::fromStdString(text));
    }, false);
  }
  void OverallRange(unsigned mib) override {
    CRestoreDlg* d = dlg_;
    OnGui([d, mib] { d->overall_->setRange(0, int(std::min<unsigned>(mib, 0x7FFFFFFF))); }, false);
  }
  // Reads and clears the request in one step, so one confirmed cancel is reported once.
  bool TakeCancel() override { return dlg_->cancel_.exchange(false); }

 private:
  // answer is captured by reference, which works because OnGui waits here: the worker stays inside
  // this call until the lambda has run.
  int Ask(const QString& text, QMessageBox::StandardButtons buttons) {
    int answer = QMessageBox::Cancel;
    OnGui([&] {
      QMessageBox box(QMessageBox::Question, kCaption, text, buttons);
      answer = box.exec();
    }, true);
    return answer;
  }
  // Runs f on the thread that owns the dialog. A blocking queued connection deadlocks when used
  // from that same thread, so the waiting calls belong to the worker.
  void OnGui(std::function<void()> f, bool wait) {
    QMetaObject::invokeMethod(dlg_, std::move(f), wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
  }
  CRestoreDlg* dlg_;
};

CRestoreDlg::CRestoreDlg(VolumeLister lister, QWidget* parent) : CVNCDialog(parent), lister_(std::move(lister)) {
  setWindowTitle(kCaption);
  ui_ = std::make_unique<DialogRestoreUi>(this);
  mountWatch_.setInterval(1500);
  // Polls the kernel's mount table every 1.5 seconds, up to 1 MiB of it, and asks for a scan when
  // the bytes differ from the last reading.
  connect(&mountWatch_, &QTimer::timeout, this, [this] {
    QFile table("/proc/self/mountinfo");
    if (!table.open(QIODevice::ReadOnly)) return;
    const QByteArray now = table.read(1 << 20);
    if (now != mountTable_) {
      mountTable_ = now;
      StartScan(false);  // a disc came or went
    }
  });
}

// A plain join could wait for ever on a question that needs this thread, and scanning_ is cleared
// by a queued call, so events are processed until both flags drop. A WorkerEnded that runs
// meanwhile may start another scan, which the loop then waits for as well. The joins are needed
// because destroying a joinable std::thread ends the program.
CRestoreDlg::~CRestoreDlg() {
  // The worker and a scan may wait for this thread: it stays served until they end.
  cancel_ = true;
  while (working_ || scanning_) QApplication::processEvents(QEventLoop::AllEvents, 20);
  if (worker_.joinable()) worker_.join();
  if (scanner_.joinable()) scanner_.join();
}

// Creates the controls as children of the dialog, registers and connects them, then resets the
// interface. The mount table is read once before the timer starts, so the first tick does not take
// the present mounts for a change.
void CRestoreDlg::InitDialog() {
  SetTemplateSize(QSize(420, 260));
  ApplyLayout();
  restore_ = new CVNCButton(this);
  cancelButton_ = new CVNCButton(this);
  status_ = new CVNCLabel(this);
  progressText_ = new CVNCLabel(this);
  overall_ = new QProgressBar(this);
  current_ = new QProgressBar(this);
  list_ = new QListWidget(this);
  close_ = new CVNCButton(this);
  minimize_ = new CVNCButton(this);
  logo_ = new CVNCButton(this);
  for (QProgressBar* bar : {overall_, current_}) {
    bar->setTextVisible(false);
    bar->setRange(0, 100);
  }
  list_->setItemDelegate(new FileItemDelegate(&shown_));
  list_->setUniformItemSizes(true);
  list_->setObjectName("ListBox");
  // Each control's place in the dialog's own design, where it stays when the layout does not place it; a
  // button shown there carries its tip as its text.
  auto add = [this](CVNCWnd* c, const char* section, UINT tip, const QRect& placeholder) {
    if (auto* button = dynamic_cast<CVNCButton*>(c)) button->setText(Text(tip));
    return AddControl(c, section, Text(tip), placeholder);
  };
  // The plain Qt widgets need a wrapper to pass as CVNCWnd. The add calls below pick them by
  // index, so the order has to stay overall bar, current bar, list.
  wrappers_.push_back(std::make_unique<CVNCStdCtrl>(overall_));
  wrappers_.push_back(std::make_unique<CVNCStdCtrl>(current_));
  wrappers_.push_back(std::make_unique<CVNCStdCtrl>(list_));
  // Every control is added, also after one the skin cannot place: that one keeps its own place.
  add(cancelButton_, "CANCEL", IDS_LL_TIP_CANCEL, {290, 50, 120, 30});
  add(restore_, "RESTORE", IDS_LL_TIP_RESTORE, {290, 10, 120, 30});
  add(status_, "TEXTSTATUS", IDS_LL_TIP_STATUS, {10, 140, 270, 40});
  add(progressText_, "TEXTPROGRESS", IDS_LL_TIP_STATUS, {10, 202, 270, 18});
  add(wrappers_[0].get(), "ProgressbarOv", IDS_LL_TIP_OVERALL, {10, 226, 270, 14});
  add(wrappers_[1].get(), "ProgressbarCur", IDS_LL_TIP_CURRENT, {10, 184, 270, 14});
  add(wrappers_[2].get(), "ListBox", IDS_LL_TIP_FILES, {10, 10, 270, 124});
  add(close_, "CLOSE", IDS_LL_TIP_CLOSE, {290, 150, 120, 26});
  add(minimize_, "MINIMIZE", IDS_LL_TIP_MINIMIZE, {290, 180, 120, 26});
  add(logo_, "VARNU", IDS_LL_TIP_LOGO, {290, 220, 120, 26});
  connect(restore_, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
  connect(cancelButton_, &QAbstractButton::clicked, this, [this] { OnCancel(); });
  connect(close_, &QAbstractButton::clicked, this, [this] { OnCancel(); });
  connect(minimize_, &QAbstractButton::clicked, this, [this] { showMinimized(); });
  connect(logo_, &QAbstractButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(Text(IDS_LL_HOMEPAGE))); });
  QFile table("/proc/self/mountinfo");
  if (table.open(QIODevice::ReadOnly)) mountTable_ = table.read(1 << 20);
  mountWatch_.start();
  ResetInterface();
}

void CRestoreDlg::ResetInterface() {
  idle_ = true;
  // Set before StartScan, which saves the status text and puts it back when the scan is done.
  status_->SetText(Text(IDS_LL_CHOOSE));
  overall_->setValue(0);
  current_->setValue(0);
  progressText_->SetText(".");
  StartScan(false);
}

void CRestoreDlg::StartScan(bool onlyWhenIdle) {
  // The idle test comes first, so a call it refuses does not set scanning_; the exchange then lets
  // one scan run at a time.
  if ((onlyWhenIdle && !idle_) || scanning_.exchange(true)) return;
  // The previous thread has done its scan but may still be joinable, and assigning over a joinable
  // std::thread ends the program.
  if (scanner_.joinable()) scanner_.join();
  const QString saved = status_ ? status_->GetText() : QString();
  scanner_ = std::thread([this, saved] {
    // Each volume's root in the status line while it is read.
    ScanVolumes(catalog_, lister_, nullptr, [this](const std::string& root) {
      QMetaObject::invokeMethod(this, [this, root] {
        if (!status_) return;
        QString text = Text(IDS_LL_SCANNING);
        status_->SetText(text.replace("%s", QString::fromStdString(root)));
      }, Qt::QueuedConnection);
    });
    // scanning_ is cleared after FillList, so whoever waits for the flag finds the list already
    // filled.
    QMetaObject::invokeMethod(this, [this, saved] {
      if (status_) status_->SetText(saved);
      FillList();
      scanning_ = false;
    }, Qt::QueuedConnection);
  });
}

void CRestoreDlg::WaitForScan() {
  while (scanning_) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Each row carries its index into shown_, which the delegate and OnOK use, so the vector and the
// rows are replaced together. An empty result gets one row with index -1, which the delegate draws
// as plain text and OnOK ignores.
void CRestoreDlg::FillList() {
  shown_ = catalog_.ShownEntries();
  list_->clear();
  for (size_t i = 0; i < shown_.size(); ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(shown_[i].fileName), list_);
    item->setData(Qt::UserRole, int(i));
  }
  if (shown_.empty()) {
    auto* item = new QListWidgetItem(Text(IDS_LL_NO_FILES), list_);
    item->setData(Qt::UserRole, -1);
  }
}

void CRestoreDlg::OnOK() {
  if (!idle_ || !list_->currentItem()) return;
  const int at = list_->currentItem()->data(Qt::UserRole).toInt();
  if (at < 0 || size_t(at) >= shown_.size()) return;
  const CSplitFileEntry& chosen = shown_[size_t(at)];
  // Kept in a member because the worker reads it later, and because a scan that finishes while the
  // file dialog is open may replace shown_, to which chosen refers.
  record_ = LookUpSelectedRecord(catalog_, chosen);
  if (record_.marker != kRecordMarker) return;
  const QString initial = QString::fromStdString(ProposedRestoreName(record_));
  const QString chosenPath = chooser_ ? chooser_(initial) : filedlg::ChooseFileToSave(this, QString(), initial);
  if (chosenPath.isEmpty()) return;
  const std::string destination = chosenPath.toStdString();
  // An existing file is replaced only by the finished copy's rename; a link is never followed.
  const std::string refusal = RefuseRestoreTarget(record_, destination);
  if (!refusal.empty()) {
    QMessageBox::information(this, kCaption, QString::fromStdString(refusal));
    return;
  }
  destination_ = destination;
  // Clears a request left over when the previous restore ended while the cancel question was still
  // open.
  cancel_ = false;
  idle_ = false;
  if (worker_.joinable()) worker_.join();
  working_ = true;
  worker_ = std::thread([this] {
    RestoreContext context;
    context.catalog = &catalog_;
    context.lister = lister_;
    context.ui = ui_.get();
    RunRestore(record_, destination_, context);
    // Queued because WorkerEnded joins this thread, which a thread cannot do to itself.
    QMetaObject::invokeMethod(this, [this] { WorkerEnded(); }, Qt::QueuedConnection);
    working_ = false;
  });
}

void CRestoreDlg::WorkerEnded() {
  if (worker_.joinable()) worker_.join();
  ResetInterface();
}

// When idle, waits for a running scan and closes the dialog. During a restore it asks first, then
// sets cancel_ and loops until WorkerEnded has made the window idle again; the dialog stays open
// after that.
void CRestoreDlg::OnCancel() {
  if (idle_) {
    if (scanner_.joinable()) {
      WaitForScan();
      scanner_.join();
    }
    // Calls the base directly, since this class's own reject leads back here.
    QDialog::reject();
    return;
  }
  QMessageBox box(QMessageBox::Question, kCaption, Text(IDS_LL_ASK_CANCEL), QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() != QMessageBox::Yes) return;
  cancel_ = true;
  // The worker ends at its next block; the window stays served meanwhile.
  while (!idle_) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void CRestoreDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F5 && !event->isAutoRepeat()) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // lastF5_ moves on with each press, even a refused one: presses at 0, 400 and 800 ms start at
    // most one scan, as neither gap exceeds 500.
    if (now - lastF5_ > 500) StartScan(true);
    lastF5_ = now;
    return;
  }
  CVNCDialog::keyPressEvent(event);
}

void CRestoreDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(Text(IDS_LL_ABOUT), this, [this] {
    QMessageBox::about(this, Text(IDS_LL_ABOUT_TITLE), Text(IDS_LL_VERSION));
  });
  menu.exec(event->globalPos());
}
