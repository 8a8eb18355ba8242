// A project opened with losses: what its open left out is noted, and a save over the file it was read from
// asks first, whichever road the save comes by (Save, Save As, Exit's question, the Assistant).
#include <sys/stat.h>

#include "AppMessages.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "TextFormat.h"

void CTessaroDoc::NoteOpenLoss() {
  if (m_bOpening) m_bOpenLosses = true;
}

void NoteProjectOpenLoss() {
  if (CTessaroDoc* doc = CTessaroDoc::GetDoc()) doc->NoteOpenLoss();
}

bool CTessaroDoc::MaySaveOver(const CString& path, bool* overLossFile) {
  struct stat st;
  *overLossFile = m_lossFile.known && stat(path.c_str(), &st) == 0 && st.st_dev == m_lossFile.device &&
                  st.st_ino == m_lossFile.inode;
  if (!*overLossFile) return true;
  const MessageRequest ask{FormatMessageText(LoadResString(IDS_DOC_SAVE_OVER_LOSSES), {path}), GetAppName(),
                           MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2};
  return GetMessageService().Show(ask) == IDYES;
}
