/*
 * Supplies the Qt windows behind the library's UI hooks and registers them during static
 * initialisation. Prompts may be asked for on a worker thread: RunOnGui moves them to the GUI
 * thread and blocks the worker until they are answered. For that to work the GUI thread must keep
 * handling events while it waits for a worker, which is why StatusDialog and WaitServed run an
 * event loop there and merely sleep and poll on other threads.
 */
#include "CddbWindows.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "CddbHooks.h"
#include "CddbStrings.h"
#include "CddbText.h"
#include "HtmlHelp.h"
#include "ServerPage.h"

namespace q9cddb {

namespace {

QString Tr(unsigned id) { return QString::fromStdString(LoadModuleString(id)); }

bool OnGuiThread() { return qApp && QThread::currentThread() == qApp->thread(); }

// Runs fn on the GUI thread and waits for it; false (nothing run) without an application.
bool RunOnGui(const std::function<void()>& fn) {
  // Without an application the prompts keep their initial false, which callers see as a refusal.
  if (!qApp) return false;
  // A blocking queued call to the thread it is made from would deadlock, so fn runs directly here.
  if (OnGuiThread()) {
    fn();
    return true;
  }
  QMetaObject::invokeMethod(qApp, fn, Qt::BlockingQueuedConnection);
  return true;
}

bool AskPassword(const std::string& user, const std::string& host, std::string& password) {
  bool ok = false;
  // Capturing locals by reference is sound because RunOnGui returns only after the lambda has
  // finished.
  RunOnGui([&] {
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("q9cddbPassword");
    dialog.setWindowTitle(Tr(kIdPasswordCaption));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromStdString(FormatText(LoadModuleString(kIdPasswordText), {user, host}))
                                     .replace("\r\n", "\n")));
    auto* edit = new QLineEdit;
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(255);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() == QDialog::Accepted) {
      password = edit->text().toStdString();
      ok = true;
    }
  });
  return ok;
}

bool AskYesNo(const std::string& text) {
  bool yes = false;
  RunOnGui([&] {
    yes = QMessageBox::question(QApplication::activeWindow(), Tr(kIdSheetCaption),
                                QString::fromStdString(text).replace("\r\n", "\n"),
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  });
  return yes;
}

bool SettingsSheet(void* parent, CddbSettings& settings) {
  bool ok = false;
  RunOnGui([&] {
    // parent must really point to a QWidget, as the cast from void* checks nothing. The sheet is
    // deleted here because a null parent would not do it.
    QDialog* sheet = MakeSettingsSheet(static_cast<QWidget*>(parent), settings);
    ok = sheet->exec() == QDialog::Accepted;
    delete sheet;
  });
  return ok;
}

// Returns when the work has finished or the user closes the dialog; in the second case the worker
// may still be running.
void StatusDialog(const std::function<void()>& start, const std::function<bool()>& finished) {
  if (!OnGuiThread()) {
    start();
    while (!finished()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return;
  }
  QDialog dialog(QApplication::activeWindow());
  dialog.setObjectName("q9cddbStatus");
  dialog.setWindowTitle(Tr(kIdStatusCaption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLabel;
  text->setObjectName("c1004");
  text->setMinimumWidth(360);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Close);
  layout->addWidget(buttons);
  // Only signals the worker and leaves the dialog open; the poll below closes it once finished()
  // is true. The button box's rejected signal is deliberately not what ends the dialog, as it is
  // not connected.
  QObject::connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, &dialog, [text] {
    text->setText(Tr(kIdRequestCancelled));
    SignalCancel();
  });
  QObject::connect(buttons->button(QDialogButtonBox::Close), &QPushButton::clicked, &dialog, &QDialog::reject);
  // Becomes null when the label dies, so a text delivered after the dialog has gone is dropped.
  QPointer<QLabel> label(text);
  // The status may come from a worker, and widgets may be touched only on the GUI thread, so the
  // text is queued to qApp without making the worker wait.
  SetStatusWindow([label](const std::string& status) {
    QMetaObject::invokeMethod(qApp, [label, status] {
      if (label) label->setText(QString::fromStdString(status));
    }, Qt::QueuedConnection);
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
    if (finished()) dialog.accept();
  });
  poll.start(50);
  // Runs from the event loop that exec starts, when the status hook and the poll are already in
  // place.
  QTimer::singleShot(0, &dialog, [&] { start(); });
  dialog.exec();
  // Removed before the queue is flushed; in the other order, new texts could be queued after the
  // flush.
  SetStatusWindow(nullptr);
  // Texts still queued run now, while the library that holds their code is surely loaded.
  QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
  // Closed before the worker ended: it is cancelled and waited for by the caller.
  if (!finished()) SignalCancel();
}

void WaitServed(const std::function<bool()>& ended) {
  if (!OnGuiThread()) {
    while (!ended()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return;
  }
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (ended()) loop.quit();
  });
  poll.start(20);
  // Skips the loop if the work has already ended. Should it end between this test and exec, the
  // next tick, at most about 20 ms later, quits the loop.
  if (!ended()) loop.exec();
}

// The comma expression exists for its side effect: initialising this constant installs the hooks.
const bool kInstalled = (InstallWindowHooks(), true);

}  // namespace

// The page keeps the address of copy, so copy must outlive the sheet. The caller owns the sheet
// unless a parent does.
QDialog* MakeSettingsSheet(QWidget* parent, CddbSettings& copy) {
  auto* sheet = new QDialog(parent);
  sheet->setObjectName("q9cddbSettings");
  sheet->setProperty(kHelpPageProperty, guide::kSettings);
  sheet->setWindowTitle(Tr(kIdSheetCaption));
  auto* layout = new QVBoxLayout(sheet);
  auto* tabs = new QTabWidget;
  auto* page = new CServerPage(&copy);
  page->setObjectName("serverPage");
  tabs->addTab(page, Tr(kIdPageTitle));
  layout->addWidget(tabs);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, sheet, [sheet, page] {
    // Applied before accept, so the record is up to date when exec returns Accepted; Cancel skips
    // this call.
    page->Apply();
    sheet->accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
  return sheet;
}

// Can be called again at will, as it registers the same functions each time.
void InstallWindowHooks() {
  (void)kInstalled;
  UiHooks hooks;
  hooks.askPassword = AskPassword;
  hooks.askYesNo = AskYesNo;
  hooks.settingsSheet = SettingsSheet;
  hooks.statusDialog = StatusDialog;
  hooks.waitServed = WaitServed;
  SetDefaultHooks(hooks);
}

}  // namespace q9cddb
