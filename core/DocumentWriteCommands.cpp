#include "DocumentWriteCommands.h"

#include <unistd.h>

#include <cstring>
#include <optional>

#include "AppMessages.h"
#include "AppSettings.h"
#include "CommandRouter.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "proc.h"

namespace {

DiscCommandServices g_services;
std::optional<bool> g_assistantPresent;
std::function<bool()> g_launcherAvailable;
std::function<bool()> g_launcherStart;

bool RecorderListExists() { return g_services.recorderListExists && g_services.recorderListExists(); }

CString AssistantPath() { return GetAppSettings().m_programFolder + GetAppSettings().m_wizardFile; }

bool DiscDialogAvailable() {
  return RecorderListExists() && g_services.discDialog && g_services.discDialogAvailable &&
         g_services.discDialogAvailable();
}

void DiscDialog(int page) {
  if (g_services.discDialog) g_services.discDialog(page);
}

}  // namespace

void SetDiscCommandServices(DiscCommandServices services) { g_services = std::move(services); }

bool AssistantAvailable() {
  if (!g_assistantPresent) {
    const CString& name = GetAppSettings().m_wizardFile;
    g_assistantPresent = name.empty() || ::access(AssistantPath().c_str(), X_OK) == 0;
  }
  return *g_assistantPresent;
}

void ResetAssistantCheck() { g_assistantPresent.reset(); }

void SetAssistantLauncher(std::function<bool()> available, std::function<bool()> start) {
  g_launcherAvailable = std::move(available);
  g_launcherStart = std::move(start);
}

bool StartAssistant() {
  const CString path = AssistantPath();
  // No main window endpoint is handed over: the wizard gets "0" as its window, as without a window.
  const proc::StartResult r = proc::StartProgram({path, "0", "/R", "/U"});
  if (r.started) return true;
  char code[16];
  std::snprintf(code, sizeof code, "%x", unsigned(r.error));
  const CString text = LoadResString(IDS_CMD_START_FAILED) + " [" + code + "]\r\n" + path + "\r\n" + std::strerror(r.error);
  GetMessageService().Show({text, GetAppName(), MB_OK | MB_ICONEXCLAMATION});
  return false;
}

void RegisterDocumentWriteCommands(CTessaroDoc& document) {
  CommandRouter& router = GetCommandRouter();
  router.SetHandler(
      CommandLevel::Document, ID_MAKE_DISC_IMAGE_FILE, [&document](UINT) { document.OnMakeDiscImageFile(); },
      [&document](CCmdUI& ui) { ui.Enable(document.CanMakeDiscImageFile()); });
  router.SetHandler(
      CommandLevel::Document, ID_MAKE_DISC, [](UINT) { CTessaroDoc::Host().PostProjectCommand(ID_RECORD); },
      [&document](CCmdUI& ui) { ui.Enable(!document.Jobs().empty() && RecorderListExists()); });
  router.SetHandler(
      CommandLevel::Document, ID_DISC_INFO, [](UINT) { DiscDialog(0); },
      [](CCmdUI& ui) { ui.Enable(DiscDialogAvailable()); });
  router.SetHandler(
      CommandLevel::Document, ID_CLOSE_SESSION, [](UINT) { DiscDialog(3); },
      [](CCmdUI& ui) { ui.Enable(DiscDialogAvailable()); });
  router.SetHandler(
      CommandLevel::Document, ID_ERASE_DISC, [](UINT) { DiscDialog(4); },
      [](CCmdUI& ui) {
        ui.Enable(DiscDialogAvailable() && g_services.firstRecorderCanErase && g_services.firstRecorderCanErase());
      });
  router.SetHandler(
      CommandLevel::Document, ID_ASSISTANT,
      [](UINT) {
        if (g_launcherStart) g_launcherStart();
        else StartAssistant();
      },
      [](CCmdUI& ui) { ui.Enable(g_launcherAvailable ? g_launcherAvailable() : AssistantAvailable()); });
  router.SetHandler(
      CommandLevel::Document, ID_SECTOR_VIEWER,
      [](UINT) {
        if (g_services.sectorViewer) g_services.sectorViewer();
      },
      [](CCmdUI& ui) { ui.Enable(static_cast<bool>(g_services.sectorViewer)); });
}

void RemoveDocumentWriteCommands() {
  CommandRouter& router = GetCommandRouter();
  for (UINT id : {UINT(ID_MAKE_DISC_IMAGE_FILE), UINT(ID_MAKE_DISC), UINT(ID_DISC_INFO), UINT(ID_CLOSE_SESSION),
                  UINT(ID_ERASE_DISC), UINT(ID_ASSISTANT), UINT(ID_SECTOR_VIEWER)})
    router.RemoveHandler(CommandLevel::Document, id, id);
}
