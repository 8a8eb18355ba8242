// The job context items in the main menu's Tracks popup.
#include <QMenu>
#include <QMenuBar>

#include "CCDWindow.h"
#include "CTrackListCtrl.h"
#include "MainFrame.h"

namespace {

// Position of the Tracks popup in the menu bar.
constexpr int kTracksMenuPosition = 3;

// An action whose data is no number fails the conversion, so separators and entries without an id
// are left alone. Both ends of the range count as job items.
bool IsJobContextItem(const QAction* action) {
  bool ok = false;
  const UINT id = action->data().toUInt(&ok);
  return ok && id >= kFirstJobContextCommand && id <= kLastJobContextCommand;
}

}  // namespace

// A show that finds no menu leaves tracksMenu_ null and the next one tries again; once it is set,
// the early return keeps the two connections from being made twice.
void CCDWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (tracksMenu_) return;
  CMainFrame* frame = CMainFrame::GetMainFrame();
  if (!frame || frame->menuBar()->actions().size() <= kTracksMenuPosition) return;
  tracksMenu_ = frame->menuBar()->actions().at(kTracksMenuPosition)->menu();
  if (!tracksMenu_) return;
  connect(tracksMenu_, &QMenu::aboutToShow, this, [this] { OnInitMenuPopup(tracksMenu_); });
  connect(tracksMenu_, &QMenu::triggered, this, [this](QAction* action) {
    if (IsJobContextItem(action)) OnCommand(action->data().toUInt());
  });
}

void CCDWindow::OnInitMenuPopup(QMenu* menu) {
  if (!menu) return;
  // actions() returns a list of its own, so removing from the menu does not upset this loop.
  for (QAction* action : menu->actions())
    if (IsJobContextItem(action)) {
      menu->removeAction(action);
      action->deleteLater();
    }
  if (viewState_ == VIEW_TRACKLIST)
    if (const TrackRow* row = RowRecord(list_->SelectedRow()); row && row->job)
      row->job->QueryContextMenu(row->trackInJob, reinterpret_cast<LPARAM>(menu), kFirstJobContextCommand,
                                 kLastJobContextCommand, 1, 0);
  // No separator at the end or after another.
  for (bool removed = true; removed;) {
    // A removal shifts the neighbours, so the scan starts over with a fresh list until a pass
    // removes nothing. An entry followed by two separators loses the last one, then the other, now
    // at the end.
    removed = false;
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size() && !removed; ++i) {
      if (!actions[i]->isSeparator()) continue;
      if (i + 1 == actions.size() || (i > 0 && actions[i - 1]->isSeparator())) {
        menu->removeAction(actions[i]);
        actions[i]->deleteLater();
        removed = true;
      }
    }
  }
}
