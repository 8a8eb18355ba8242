/*
 * Hands the record pane, the Recorder page and their dialogs to the code that opens them, as
 * callbacks, so that code needs no concrete class. Registration itself creates no window: each one
 * is built when its callback runs.
 */
#include "RecordPaneStep.h"

#include "CMeterSizeDlg.h"
#include "COptionsSheet.h"
#include "CommandRouter.h"
#include "CRecordDlg.h"
#include "PropRecorder.h"
#include "RecorderAssignDlg.h"
#include "RecordPaneHost.h"
#include "RecorderList.h"
#include "recassign.h"

namespace {
constexpr UINT kCmdRefreshPane = 32896;
}  // namespace

void RegisterRecordPaneStep() {
  SetRecordPaneMaker([](QWidget* parent) -> IRecordPane* { return new CRecordDlg(parent); });
  CRecordDlg::SetOptionsSheetOpener([](int page) { DoOptionsSheet(page); });
  OptionsSheetHooks hooks;
  hooks.recorderPage = [] { return new PropRecorder; };
  hooks.afterSave = [] {
    SelectCurrentRecorder();
    DeselectRecorder();
    // A shown record pane names the recorder chosen now.
    if (ICommandTarget* projectWindow = GetCommandRouter().Pane(RoutePane::CD)) projectWindow->OnCommand(kCmdRefreshPane);
  };
  SetOptionsSheetHooks(std::move(hooks));
  Q9RE_SetAssignmentDialog([](const _q9recengdevice&, RecorderAssignment& choice) {
    // The caller's choice is overwritten only after OK; a cancelled dialog returns false and
    // leaves it untouched.
    CRecorderAssignDlg dlg(choice);
    if (dlg.exec() != QDialog::Accepted) return false;
    choice = dlg.Choice();
    return true;
  });
  CMeterSizeDlg::SetCapacitySource([] { return long(GetDiscCapacity(-1)); });
}
