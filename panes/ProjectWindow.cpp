#include "ProjectWindow.h"

#include "CCDWindow.h"
#include "CTessaroView.h"

void RegisterProjectWindow() {
  CTessaroView::SetPaneMaker([](CTessaroView& view) {
    auto* window = new CCDWindow(&view);
    view.SetCDWindow(window, window);
    window->SetViewState(DWORD(VIEW_TRACKLIST));
  });
}
