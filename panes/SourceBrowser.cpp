#include "CCDWindow.h"
#include "CSourceBrowserWnd.h"
#include "CTessaroView.h"
#include "ViewDropTarget.h"

void RegisterSourceBrowser() {
  CTessaroView::SetSourcePaneMaker([](CTessaroView& view) {
    auto* browser = new CSourceBrowserWnd(&view);
    view.SetSourceBrowser(browser, browser);
    if (auto* window = qobject_cast<CCDWindow*>(view.CDWindowWidget())) CViewDropTarget::Register(window);
  });
}

void SetSourceDeviceMode(BOOL on) {
  if (CSourceBrowserWnd* browser = CSourceBrowserWnd::Get()) browser->SetDeviceMode(on != FALSE);
  if (CCDWindow* window = CCDWindow::Get()) window->EnableTracksButton(!on);
}
