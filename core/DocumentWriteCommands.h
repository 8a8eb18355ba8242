// The document's record commands in the command router: Make Disc (32778), Make Disc Image File (32807),
// Disc Info (32808), Erase RW Disc (32977), Close Session (32978), the Assistant (32921) and the sector
// viewer (32902), each enabled by its rule.
#pragma once

#include <functional>

#include "wintypes.h"

class CTessaroDoc;

enum : UINT {
  ID_MAKE_DISC = 32778,
  ID_DISC_INFO = 32808,
  ID_ERASE_DISC = 32977,
  ID_CLOSE_SESSION = 32978,
  ID_ASSISTANT = 32921,
  ID_SECTOR_VIEWER = 32902,
  IDS_CMD_START_FAILED = 1010,
};

// What the disc commands need of the recording module (installed by it); without it they stay disabled.
struct DiscCommandServices {
  std::function<bool()> recorderListExists;
  std::function<bool()> firstRecorderCanErase;
  // The "CD in Recorder" dialog for information (page 0), closing (3) or erasing (4); the recorder is
  // deselected afterwards.
  std::function<void(int page)> discDialog;
  std::function<bool()> discDialogAvailable;
  // The sector viewer on the first chosen recorder; null when it is not available.
  std::function<void()> sectorViewer;
};
void SetDiscCommandServices(DiscCommandServices services);

void RegisterDocumentWriteCommands(CTessaroDoc& document);
void RemoveDocumentWriteCommands();

// The Assistant: the wizard program of the "General" "Wizard" setting in the program folder. Its
// existence is tested once per run (an empty name counts as present). false with the text shown when it
// could not be started.
bool AssistantAvailable();
bool StartAssistant();
// Tests: forget the kept answer of AssistantAvailable.
void ResetAssistantCheck();
// The main window's Assistant launcher (its protocol endpoint and token); while set, the Assistant command
// asks it instead of starting the program without a window. Empty functions remove it.
void SetAssistantLauncher(std::function<bool()> available, std::function<bool()> start);
