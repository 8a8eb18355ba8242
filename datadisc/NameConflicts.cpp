/*
 * Turns a name's status bits into a proposal, a message and one CONFLICT_ answer.
 * ConflictPromptWith picks the message, then either reuses the remembered answer or runs the
 * dialog, and reduces the end code to an answer the adding code knows. The folder and the entry
 * being renamed come from CurrentConflictPlace, so that place must be set before the call for
 * proposals to avoid names already held there.
 */
#include "NameConflicts.h"

#include "AppSettings.h"
#include "FsTreeTextIds.h"
#include "MessageService.h"
#include "NameProposal.h"
#include "NameRules.h"
#include "ResStrings.h"
#include "lumvol.h"

namespace {
size_t CodePoints(const CString& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    NextCodePoint(text, i);
    ++n;
  }
  return n;
}
}  // namespace

CString BadNameMessage(const CString& name, BOOL joliet, BOOL isFolder, CString& proposal, BOOL& ignoreAllowed) {
  WORD bits;
  ignoreAllowed = TRUE;
  const ConflictPlace& place = CurrentConflictPlace();
  proposal = UniqueProposal(place.folder, name, joliet, isFolder, place.renamed);
  if (joliet) {
    bits = CheckJolietName(name.c_str());
    // A Joliet name over the length limit can't be kept as it is, so Ignore is withdrawn; other
    // Joliet violations may be ignored.
    if (bits & NAME_TOOLONG) ignoreAllowed = FALSE;
  } else {
    bits = CheckIsoName(name.c_str(), nullptr, isFolder);
    // The limit counts characters, not UTF-8 bytes: 100 two-byte letters are 200 bytes but still
    // allow Ignore.
    if (CodePoints(name) > 128) ignoreAllowed = FALSE;
  }
  // Several bits may be set at once; the first match in this order gives the message.
  if (bits & NAME_BADCHARS) return LoadResString(kIdsConflictBadChars);
  if (bits & NAME_TOOLONG) return LoadResString(kIdsConflictTooLong);
  if (bits & NAME_EXTLONG) return LoadResString(kIdsConflictExtLong);
  if (bits & 0x08) return LoadResString(kIdsConflictNeedsDot);
  if (bits & NAME_BLANK) return LoadResString(kIdsConflictNameEmpty);
  return LoadResString(kIdsConflictInvalidName);
}

BOOL AskTurnOffCheck(BOOL levels) {
  MessageRequest request;
  request.text = LoadResString(levels ? kIdsConflictIgnoreLevels : kIdsConflictIgnoreNames);
  request.type = MB_YESNO | MB_ICONQUESTION;
  if (GetMessageService().Show(request) != IDYES) return FALSE;
  VOLREC* volume = nullptr;
  VIOLATION* violations = nullptr;
  IsoFmtGetVolume(&volume, &violations);
  if (levels) {
    // Both the setting and the current volume's flag are cleared; the volume may be null, and then
    // only the setting changes.
    GetAppSettings().m_checkLevels = FALSE;
    if (volume) volume->checkLevel = 0;
  } else {
    GetAppSettings().m_checkFilenames = FALSE;
    if (volume) volume->checkNames = 0;
  }
  return TRUE;
}

int ConflictPromptWith(const ConflictDialogFn& dialog, CString& name, WORD status, BOOL joliet, CFsEntry* clash,
                       BOOL isFolder, int* applyAll, int remembered) {
  ConflictDlgData data;
  // A clash is settled by a name nobody else in the folder holds.
  const ConflictPlace& place = CurrentConflictPlace();
  const CFsDirEntry* folder = place.folder ? place.folder : clash ? clash->GetParent() : nullptr;
  data.newName = (status & 0x03) ? UniqueProposal(folder, name, joliet, isFolder, place.renamed) : name;
  data.oldName = name;
  data.joliet = joliet;
  data.isFolder = isFolder;
  BOOL ignoreAllowed = TRUE;
  if (status & 0x01) {
    data.message = LoadResString(kIdsConflictFileExists);
    ignoreAllowed = FALSE;
  } else if (status & 0x02) {
    data.message = LoadResString(kIdsConflictFolderExists);
    ignoreAllowed = FALSE;
  } else if (status & FSAS_NAME) {
    // Replaces data.newName, which held the unchanged name until here, with a conforming proposal.
    data.message = BadNameMessage(name, joliet, isFolder, data.newName, ignoreAllowed);
  } else if (status & FSAS_NESTING) {
    data.message = LoadResString(kIdsConflictNesting);
    data.nesting = TRUE;
  } else {
    return CONFLICT_IGNORE;
  }

  // A remembered Ignore isn't reused where Ignore is not allowed, such as a clash; the dialog is
  // shown again.
  if (remembered != -1 && !(remembered == CONFLICT_IGNORE && !ignoreAllowed)) {
    if (applyAll) *applyAll = 1;
    // Takes the proposal made for this name, not the text typed for an earlier one.
    if (remembered == CONFLICT_CHANGE) name = data.newName;
    return remembered;
  }

  data.hideApplyAll = applyAll == nullptr;
  data.ignoreDisabled = !ignoreAllowed;
  // Without a dialog function the entry is discarded.
  int code = dialog ? dialog(data) : CONFLICT_DISCARD;
  if (applyAll) *applyAll = data.applyAll ? 1 : 0;
  if (code == 1 || code == CONFLICT_CHANGE) {
    name = data.newName;
    return CONFLICT_CHANGE;
  }
  if (code == CONFLICT_IGNORE && !ignoreAllowed) code = CONFLICT_ABORT;  // the button was off
  // The answer to this question only affects later checks; the current entry is ignored either
  // way.
  if (code == CONFLICT_IGNORE && data.nesting) AskTurnOffCheck(TRUE);
  if (code != CONFLICT_DISCARD && code != CONFLICT_IGNORE) code = CONFLICT_ABORT;
  return code;
}
