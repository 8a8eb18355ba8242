/*
 * Connects the data disc's dialogs and editor to the code that calls them, through one
 * registration call that installs the steps and prompt handlers.
 */
#include "DataDiscDialogs.h"

#include "AddSources.h"
#include "COldVersionsDlg.h"
#include "ConflictDlg.h"
#include "ImportOrCopyDlg.h"
#include "CWndFSysFrame.h"
#include "NameConflicts.h"
#include "PlacePriorities.h"

namespace {

// Returns the choice, or -1 on cancel or when nothing is chosen, leaving keep and the remembered
// choice untouched. An accepted choice is preselected at the next prompt, until the program ends.
int AskOldVersions(const CString& file, BOOL& keep) {
  static int lastChoice = COldVersionsDlg::kReplaceOutdated;
  COldVersionsDlg dlg;
  dlg.m_strFile = file;
  dlg.m_nChoice = lastChoice;
  if (dlg.DoModal() != IDOK || dlg.m_nChoice < 0) return -1;
  lastChoice = dlg.m_nChoice;
  keep = dlg.m_bDontAsk;
  return dlg.m_nChoice;
}

}  // namespace

void RegisterDataDiscDialogsStep() {
  RegisterPlacePrioritiesStep();
  RegisterFSysEditorStep();
  SetConflictPromptHandler([](CString& name, WORD status, BOOL joliet, CFsEntry* clash, BOOL isFolder,
                              int* applyAll, int remembered) {
    return ConflictPromptWith(RunConflictDialog, name, status, joliet, clash, isFolder, applyAll, remembered);
  });
  SetOldVersionsPromptHandler(AskOldVersions);
  RegisterImportOrCopyDialog();
}
