#include "ProjectWindow.h"

#include "CCDWindow.h"
#include "CNewProjectDlg.h"
#include "CTessaroView.h"
#include "IconRegistry.h"

void RegisterProjectWindow() {
  CTessaroView::SetPaneMaker([](CTessaroView& view) {
    auto* window = new CCDWindow(&view);
    view.SetCDWindow(window, window);
    window->SetViewState(DWORD(VIEW_TRACKLIST));
  });
  // The New Project dialog shows the same type images as the track list.
  CNewProjectDlg::SetTypeIconSource([](int index) { return IconRegistry::Get().TypeIcon(index); });
}
