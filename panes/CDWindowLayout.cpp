// The record panel's presets for the project's type.
#include "AppSettings.h"
#include "CCDWindow.h"
#include "CDJobFullImage.h"
#include "CTessaroView.h"
#include "ProjectTypeLayout.h"
#include "RecordPaneHost.h"
#include "TessaroDoc.h"
#include "registry.h"

namespace {

constexpr const char* kDebugKey = "Software\\Varnu\\Tessaro\\Debug";

// The debug switch that offers the image button for every project type.
bool DebugImageButton() {
  registry::Value value;
  if (!registry::ReadValue(HKEY_LOCAL_MACHINE, kDebugKey, "Flags", value) || value.data.empty()) return false;
  return (value.data[0] & 1) != 0;
}

// The record pane's presets from the panel layout of the project's type.
RecordPanePresets PresetsOf(const RECORD_PANEL_LAYOUT& panel) {
  RecordPanePresets presets;
  for (int r = 0; r < 3; ++r) {
    presets.finalizeValues[r] = panel.finalizeChoice[r];
    if (panel.finalizeLabel[r]) presets.finalizeTextIds[r] = panel.finalizeLabel[r];
  }
  presets.allowSimulation = panel.testWriteOffered != FALSE;
  presets.allowDaoMultisession = panel.daoWithMultisession != FALSE;
  presets.forceDao = panel.daoWhenAsked != FALSE;
  presets.showDiscImage = panel.imageButtonShown != FALSE;
  return presets;
}

}  // namespace

void CCDWindow::ApplyProjectTypeLayout() {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!doc || doc->m_bLayoutApplied) return;
  doc->m_bLayoutApplied = TRUE;
  const int code = doc->m_pProjectType ? doc->m_pProjectType->wTypeCode : 0;
  int imageCode = 23;
  if (!doc->Jobs().empty() && doc->Jobs().front()->m_wTypeCode == 23)
    if (auto* image = dynamic_cast<CCDJobFullImage*>(doc->Jobs().front())) imageCode = image->GetProjectType();
  const ProjectTypeLayout layout = LayoutForProjectType(code, doc->m_wOriginalTypeCode, imageCode, DebugImageButton());
  GetRecordPanelLayout() = layout.panel;
  if (IRecordPane* pane = RecordPane()) pane->SetPresets(PresetsOf(layout.panel));
  CAppSettings& settings = GetAppSettings();
  settings.m_finalizeMode = layout.finalizeMode;
  if (layout.dao >= 0) settings.m_dao = layout.dao;
  if (layout.testWriteOff) {
    settings.m_testWrite = FALSE;
    settings.m_testOnly = FALSE;
  }
  // Disc copies take their source from a drive: the source browser shows the devices. A hybrid disc's Mac
  // part comes from an HFS volume: the browser shows the first one.
  CTessaroView* view = CTessaroView::GetView();
  IPaneWindow* browser = view ? view->SourceBrowser() : nullptr;
  if (browser && layout.source == SourceBrowserPreset::DeviceView) browser->SetDeviceView(true);
  if (browser && layout.source == SourceBrowserPreset::FirstHfsVolume) browser->SelectFirstHfsVolume();
}
