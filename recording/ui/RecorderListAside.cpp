#include "RecorderListAside.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <vector>

#include "AppMessages.h"
#include "CTessaroView.h"
#include "DriveAnswers.h"
#include "LateRecorders.h"
#include "PaneInterfaces.h"
#include "RecordPaneTextIds.h"
#include "RecorderList.h"
#include "ResStrings.h"

namespace {

// How often the drives still answering are looked at.
constexpr int kLateAnswerPollMs = 250;

struct Listener {
  QPointer<QObject> owner;
  std::function<void()> heard;
};

std::vector<Listener>& Listeners() {
  static std::vector<Listener> listeners;
  return listeners;
}

// Lives with the application, so that an answer after it went is dropped.
DriveAnswers& Drive() {
  static QPointer<DriveAnswers> drive;
  if (!drive) drive = new DriveAnswers(qApp);
  return *drive;
}

void Tell() {
  // Rows of the source browser that name a drive as a recorder follow every list taken (at start, after a
  // new driver assignment).
  if (CTessaroView* view = CTessaroView::GetView(); view && view->SourceBrowser())
    view->SourceBrowser()->OnRecordersListed();
  std::vector<Listener> listeners = Listeners();  // a listener may add another
  for (const Listener& l : listeners)
    if (l.owner && l.heard) l.heard();
  auto& all = Listeners();
  std::erase_if(all, [](const Listener& l) { return !l.owner; });
}

// The late answers the list in use has seen.
unsigned& SeenLateAnswers() {
  static unsigned seen = 0;
  return seen;
}

// While drives still answer the listing: a late answer that changes the list reads it again; when all
// answered, the list in use is taken once more (a chosen recorder that did not come is let go) and its
// views look again.
void CheckLateAnswers(QTimer* watch) {
  if (Drive().Pending() > 0) return;  // a listing under way sees the answers itself
  if (receng::LateRecorderAnswers() != SeenLateAnswers()) {
    watch->stop();
    ReadRecorderListAside(true);
    return;
  }
  if (receng::RecordersAnswering()) return;
  watch->stop();
  RecorderListing listing;
  listing.head = GetRecorderList();
  for (_q9recengdevice* d = listing.head; d; d = d->nextAvailable) ++listing.count;
  TakeRecorderListing(listing);
  Tell();
}

void WatchLateAnswers() {
  static QPointer<QTimer> watch;
  if (!watch) {
    watch = new QTimer(qApp);  // goes with the application
    watch->setInterval(kLateAnswerPollMs);
    QTimer* timer = watch;
    QObject::connect(timer, &QTimer::timeout, timer, [timer] { CheckLateAnswers(timer); });
  }
  if (!watch->isActive()) watch->start();
}

}  // namespace

void ReadRecorderListAside(bool force, std::function<void()> then) {
  if (!force && RecorderListRead()) {
    if (then) then();
    return;
  }
  Drive().Ask([then = std::move(then)]() -> DriveAnswers::Answer {
    const unsigned late = receng::LateRecorderAnswers();  // before the drives are asked: none is missed
    const RecorderListing listing = ReadRecorderListing();
    return [listing, late, then] {
      SeenLateAnswers() = late;
      TakeRecorderListing(listing);
      Tell();
      if (receng::RecordersAnswering() || receng::LateRecorderAnswers() != late) WatchLateAnswers();
      if (then) then();
    };
  });
}

bool RecorderListPending() {
  if (!qApp) return false;
  if (Drive().Pending() > 0) return true;
  // A drive that answered after the list in use was read is still looked for until the list is read again:
  // until then the list lacks it, and a view would say there is no recorder.
  if (!receng::RecordersAnswering() && receng::LateRecorderAnswers() == SeenLateAnswers()) return false;
  WatchLateAnswers();  // also after a list read without the windows: its late answers are taken
  return true;
}

bool AwaitRecorderListSaying(std::function<bool()> enough) {
  if (!RecorderListPending() || (enough && enough())) return true;
  QEventLoop loop;
  QProgressDialog wait(QApplication::activeWindow());
  wait.setObjectName("RecorderListWait");
  wait.setWindowTitle(QString::fromStdString(GetAppName()));
  wait.setLabelText(QString::fromStdString(LoadResString(IDS_RP_WAIT_LIST)));
  wait.setRange(0, 0);
  wait.setAutoClose(false);
  wait.setAutoReset(false);
  wait.setWindowModality(Qt::ApplicationModal);
  bool cancelled = false;
  QObject::connect(&wait, &QProgressDialog::canceled, &loop, [&] {
    cancelled = true;
    loop.quit();
  });
  OnRecorderListTaken(&wait, [&] {
    if (!RecorderListPending() || (enough && enough())) loop.quit();
  });
  wait.show();
  loop.exec();
  return !cancelled;
}

void OnRecorderListTaken(QObject* owner, std::function<void()> heard) {
  Listeners().push_back({owner, std::move(heard)});
}

void ReadRecordersAtStart(std::function<void()> listed) {
  ShowQueuedStartupWarnings();
  // The list waited for the buses' scan on the worker: what the scan found wrong is shown then.
  ReadRecorderListAside(false, [listed = std::move(listed)] {
    QueueScsiStartWarnings();
    ShowQueuedStartupWarnings();
    if (listed) listed();
  });
}
