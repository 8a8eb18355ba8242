#include "ProjectWindow.h"

#include "AppState.h"
#include "CCDWindow.h"
#include "CNewProjectDlg.h"
#include "CTessaroView.h"
#include "IconRegistry.h"

std::string HelpTopicForView(int viewState) {
  switch (viewState) {
    case VIEW_FILESYSTEM: return "data-disc.html";
    case VIEW_RECORD: return "recording.html";
    case VIEW_EDITOR: return "video-cd.html";  // the editors of plug-in projects
    default: return "main-window.html";
  }
}

void RegisterProjectWindow() {
  CTessaroView::SetPaneMaker([](CTessaroView& view) {
    auto* window = new CCDWindow(&view);
    view.SetCDWindow(window, window);
    window->SetViewState(DWORD(VIEW_TRACKLIST));
  });
  // Help opens the user guide's page for what the project window shows.
  GetAppHooks().helpTopic = [] { return HelpTopicForView(CCDWindow::Get() ? CCDWindow::Get()->ViewState() : 0); };
  // The New Project dialog shows the same type images as the track list.
  CNewProjectDlg::SetTypeIconSource([](int index) { return IconRegistry::Get().TypeIcon(index); });
}
