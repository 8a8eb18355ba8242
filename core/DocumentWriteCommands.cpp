#include "DocumentWriteCommands.h"

#include "CommandRouter.h"
#include "TessaroDoc.h"

void RegisterDocumentWriteCommands(CTessaroDoc& document) {
  GetCommandRouter().SetHandler(
      CommandLevel::Document, ID_MAKE_DISC_IMAGE_FILE, [&document](UINT) { document.OnMakeDiscImageFile(); },
      [&document](CCmdUI& ui) { ui.Enable(document.CanMakeDiscImageFile()); });
}

void RemoveDocumentWriteCommands() {
  GetCommandRouter().RemoveHandler(CommandLevel::Document, ID_MAKE_DISC_IMAGE_FILE, ID_MAKE_DISC_IMAGE_FILE);
}
