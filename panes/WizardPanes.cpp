#include "WizardPanes.h"

#include "CCDWindow.h"
#include "CSourceBrowserWnd.h"
#include "CTrackListCtrl.h"
#include "TessaroDoc.h"
#include "WizardServer.h"

namespace {

using namespace wizard;

// Shown and given room: the View menu's Source Window takes the browser's room away without hiding it.
bool Shows(QWidget* w) { return w && w->isVisible() && !w->visibleRegion().isEmpty(); }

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

bool JobWindowShows(CCDWindow* window) {
  return window->ViewState() == VIEW_EDITOR && window->GetActiveJob() && Shows(window->JobPane());
}

// The source browser's windows. The program has no media browser: in the preview its thumbnail list
// is the list box that stands in for one, and answers for the file list too.
int SourcePaneWindow(int pane) {
  CSourceBrowserWnd* browser = CSourceBrowserWnd::Get();
  if (!browser) return 0;
  switch (pane) {
    case kPaneFolderTree: return Shows(browser->Tree()) ? pane : 0;
    case kPaneFileList:
      if (Shows(browser->FileList())) return pane;
      [[fallthrough]];
    case kPaneListBox: return Shows(browser->ThumbnailList()) ? kPaneListBox : 0;
    default: return 0;
  }
}

int ProjectPaneWindow(int pane) {
  CCDWindow* window = CCDWindow::Get();
  if (!window || !window->isVisible()) return 0;
  switch (pane) {
    case kPaneTrackList: return Shows(window->TrackList()) ? pane : 0;
    case kPaneJobWindow: return JobWindowShows(window) ? pane : 0;
    case kPaneRecordPanel: return window->ViewState() == VIEW_RECORD ? pane : 0;
    case kPaneArtwork: return window->ViewState() == VIEW_ARTWORK ? pane : 0;
    default: return 0;
  }
}

}  // namespace

void RegisterWizardPanes() {
  WizardPaneHooks& hooks = GetWizardPaneHooks();
  hooks.paneWindow = [](int pane) {
    switch (pane) {
      case kPaneFolderTree:
      case kPaneFileList:
      case kPaneListBox:
      case kPaneMediaBrowser: return SourcePaneWindow(pane);
      default: return ProjectPaneWindow(pane);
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
    // Track and disc 0 ask for the disc: the project type's row (the one row without a track) opens the
    // disc properties, or the job that heads the project.
    const bool disc0 = track == 0 && disc == 0;
    if (track == 0xFFFF) track = LastTrack();
    const std::vector<TrackRow>& rows = window->Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
      if (!rows[r].record && disc0) {
        window->ShowDiscProperties(true);
        return JobWindowShows(window) ? 1 : 0;
      }
      if (rows[r].record && rows[r].job && WORD(rows[r].trackOnDisc) == track && WORD(rows[r].disc) == disc) {
        SelectOnly(window, track, disc);
        window->OnCommand(IDC_EDITOR);
        return JobWindowShows(window) ? 1 : 0;
      }
    }
    return 0;
  };
  hooks.artwork = [] {
    CCDWindow* window = CCDWindow::Get();
    if (!window) return false;
    window->OnCommand(IDC_ARTWORK);
    return window->ViewState() == VIEW_ARTWORK;
  };
  hooks.trackProperties = [](WORD track, WORD disc, bool any) {
    CCDWindow* window = CCDWindow::Get();
    if (!window) return;
    if (any && !window->GetActiveJob() && !SelectOnly(window, track, disc)) return;
    if (!any && !window->GetActiveJob() && window->TrackList()->SelectedRow() < 0) return;
    window->OnCommand(IDC_TRACK_PROPERTIES2);
  };
}
