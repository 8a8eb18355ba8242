#include "RecorderListAside.h"

#include <QApplication>
#include <QPointer>
#include <vector>

#include "CTessaroView.h"
#include "DriveAnswers.h"
#include "PaneInterfaces.h"
#include "RecorderList.h"

namespace {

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

}  // namespace

void ReadRecorderListAside(bool force, std::function<void()> then) {
  if (!force && RecorderListRead()) {
    if (then) then();
    return;
  }
  Drive().Ask([then = std::move(then)]() -> DriveAnswers::Answer {
    const RecorderListing listing = ReadRecorderListing();
    return [listing, then] {
      TakeRecorderListing(listing);
      Tell();
      if (then) then();
    };
  });
}

bool RecorderListPending() { return qApp && Drive().Pending() > 0; }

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
