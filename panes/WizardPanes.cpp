#include "WizardPanes.h"

#include "CCDWindow.h"
#include "CTrackListCtrl.h"
#include "TessaroDoc.h"
#include "WizardServer.h"

namespace {

bool Shows(QWidget* w) { return w && w->isVisible(); }

// The first row of a job's track with that track and disc number, -1 when there is none.
int RowOf(CCDWindow* window, WORD track, WORD disc) {
  const std::vector<TrackRow>& rows = window->Rows();
  for (size_t r = 0; r < rows.size(); ++r)
    if (rows[r].job && WORD(rows[r].trackOnDisc) == track && WORD(rows[r].disc) == disc) return int(r);
  return -1;
}

bool SelectOnly(CCDWindow* window, WORD track, WORD disc) {
  const int row = RowOf(window, track, disc);
  if (row < 0) return false;
  window->TrackList()->DeselectAll();
  window->TrackList()->SelectRow(row);
  window->TrackList()->scrollToItem(window->TrackList()->topLevelItem(row));
  window->TrackList()->setFocus();
  return true;
}

// 0xFFFF: the last track, one less when the first record is the lead-in and there are several.
WORD LastTrack() {
  const int count = GetTrackTableCount();
  const ZEB_TRACKINFO* first = count > 0 ? GetTrackTable() : nullptr;
  return WORD(count - (count > 1 && first && (first->dwFlags & TF_LEADIN) ? 1 : 0));
}

}  // namespace

void RegisterWizardPanes() {
  WizardPaneHooks& hooks = GetWizardPaneHooks();
  hooks.paneVisible = [](int pane) {
    CCDWindow* window = CCDWindow::Get();
    if (!window || !window->isVisible()) return false;
    switch (pane) {
      case 3: return Shows(window->TrackList());
      case 4: return window->ViewState() == VIEW_EDITOR && window->GetActiveJob() && Shows(window->JobPane());
      case 5: return window->ViewState() == VIEW_RECORD;
      case 6: return window->ViewState() == VIEW_ARTWORK;
      default: return false;  // the source browser's windows are not built yet
    }
  };
  hooks.selectTrack = [](WORD track, WORD disc, bool) {
    CCDWindow* window = CCDWindow::Get();
    return window && Shows(window->TrackList()) && SelectOnly(window, track, disc);
  };
  hooks.editTrack = [](WORD track, WORD disc) {
    CCDWindow* window = CCDWindow::Get();
    if (!window) return 0;
    window->FillTrackList(true);
    if (track == 0xFFFF) track = LastTrack();
    const int row = RowOf(window, track, disc);
    if (row < 0) return 0;
    SelectOnly(window, track, disc);
    window->OnCommand(IDC_EDITOR);
    return window->GetActiveJob() && window->ViewState() == VIEW_EDITOR ? 1 : 0;
  };
  hooks.artwork = [] {
    CCDWindow* window = CCDWindow::Get();
    if (!window) return false;
    window->OnCommand(IDC_ARTWORK);
    return window->ViewState() == VIEW_ARTWORK;
  };
  hooks.trackProperties = [](WORD track, WORD disc, bool any, std::function<void()> opened) {
    CCDWindow* window = CCDWindow::Get();
    if (!window) return;
    if (any && !window->GetActiveJob() && !SelectOnly(window, track, disc)) return;
    if (!any && !window->GetActiveJob() && window->TrackList()->SelectedRow() < 0) return;
    opened();
    window->OnCommand(IDC_TRACK_PROPERTIES2);
  };
}
