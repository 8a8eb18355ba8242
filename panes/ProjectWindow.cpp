#include "ProjectWindow.h"

#include "AppState.h"
#include "CCDWindow.h"
#include "CNewProjectDlg.h"
#include "CTessaroView.h"
#include "CDJob.h"
#include "HtmlHelp.h"
#include "IconRegistry.h"

std::string HelpTopicForType(int typeCode) {
  switch (typeCode) {
    case 1: case 8: case 12: case 21: return guide::kDataDisc;
    case 17: return guide::kAppending;
    case 22: return guide::kSpanning;
    case 2: case 10: case 15: case 19: return guide::kAudioDisc;
    case 11: case 25: return guide::kVideoCd;
    case 6: case 23: return guide::kImages;
    default: return kGuideIndex;
  }
}

std::string HelpTopicForView(int viewState, int typeCode) {
  switch (viewState) {
    case VIEW_EDITOR:
    case VIEW_FILESYSTEM: return HelpTopicForType(typeCode);
    case VIEW_RECORD: return guide::kRecording;
    default: return guide::kMainWindow;
  }
}

void RegisterProjectWindow() {
  CTessaroView::SetPaneMaker([](CTessaroView& view) {
    auto* window = new CCDWindow(&view);
    view.SetCDWindow(window, window);
    window->SetViewState(DWORD(VIEW_TRACKLIST));
  });
  // Help opens the user guide's page for what the project window shows.
  GetAppHooks().helpTopic = [] {
    CCDWindow* window = CCDWindow::Get();
    if (!window) return HelpTopicForView(0, -1);
    const CCDJob* shown = window->ViewState() == VIEW_FILESYSTEM ? GetDataDiscJob() : window->GetActiveJob();
    return HelpTopicForView(window->ViewState(), shown ? shown->m_wTypeCode : -1);
  };
  // The New Project dialog shows the same type images as the track list.
  CNewProjectDlg::SetTypeIconSource([](int index) { return IconRegistry::Get().TypeIcon(index); });
}
