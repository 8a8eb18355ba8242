// The document's write commands in the command router: File "Make Disc Image File" (32807), enabled when
// the project has jobs.
#pragma once

class CTessaroDoc;

void RegisterDocumentWriteCommands(CTessaroDoc& document);
void RemoveDocumentWriteCommands();
