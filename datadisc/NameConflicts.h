// Settling a name that breaks the rules of a data disc: what the Conflict dialog is told, the remembered
// answer of a batch, and the dialog's result turned into the adding code's answer (CONFLICT_ values of
// AddSources.h). The dialog itself is a window (ui/ConflictDlg.h) handed in as a function.
#pragma once

#include <functional>

#include "AddSources.h"
#include "wintypes.h"

// What the Conflict dialog shows and what it gives back.
struct ConflictDlgData {
  CString message;
  CString newName;  // in: the proposal; out: the edited name
  CString oldName;
  BOOL joliet = FALSE;
  BOOL isFolder = FALSE;
  BOOL hideApplyAll = FALSE;
  BOOL nesting = FALSE;        // renaming disabled
  BOOL ignoreDisabled = FALSE;
  BOOL applyAll = FALSE;       // out: the "A&pply to all" box
};
// Runs the dialog: end code 2 Abort (also closing), 3 Discard, 4 Change, 5 Ignore.
using ConflictDialogFn = std::function<int(ConflictDlgData& data)>;

// The prompt: name (the new name on CONFLICT_CHANGE), status word (FSAS_ bits), tree, clashing entry,
// isFolder, apply-to-all flag or null, remembered answer or -1. Status without a clash, a bad name or deep
// nesting answers CONFLICT_IGNORE at once. Ignoring deep nesting asks whether to turn the level check off.
int ConflictPromptWith(const ConflictDialogFn& dialog, CString& name, WORD status, BOOL joliet, CFsEntry* clash,
                       BOOL isFolder, int* applyAll, int remembered);

// The message and whether Ignore is allowed for a name the rules refuse (status bit FSAS_NAME); the proposal
// (a conforming name, UTF-8) through proposal.
CString BadNameMessage(const CString& name, BOOL joliet, BOOL isFolder, CString& proposal, BOOL& ignoreAllowed);

// Asks whether to turn a check off ("Check Levels" with levels, else "Check Filenames"); on Yes turns the
// setting and the formatter volume's flag off. TRUE when turned off.
BOOL AskTurnOffCheck(BOOL levels);
