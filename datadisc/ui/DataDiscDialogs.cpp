#include "DataDiscDialogs.h"

#include "AddSources.h"
#include "ConflictDlg.h"
#include "NameConflicts.h"
#include "PlacePriorities.h"

void RegisterDataDiscDialogsStep() {
  RegisterPlacePrioritiesStep();
  SetConflictPromptHandler([](CString& name, WORD status, BOOL joliet, CFsEntry* clash, BOOL isFolder,
                              int* applyAll, int remembered) {
    return ConflictPromptWith(RunConflictDialog, name, status, joliet, clash, isFolder, applyAll, remembered);
  });
}
