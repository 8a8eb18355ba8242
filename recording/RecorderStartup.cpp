// Start-up and exit of the SCSI transports, the simulated recorders and the session manager; the recorder
// list is read once the application initialises, and the warnings queued until then are shown.
#include "AppState.h"
#include "DesktopAutomount.h"
#include "OpeningAside.h"
#include "PathStrings.h"
#include "RecorderList.h"
#include "RecorderTextIds.h"
#include "ResStrings.h"
#include "ScsiBus.h"
#include "StartupSequence.h"
#include "TextFormat.h"
#include "UnopenedDriveText.h"
#include "aspi.h"

namespace {
// The marker of a held automount, in the user's state folder.
constexpr const char* kAutomountMarkerName = "automount-held";
}  // namespace

void QueueScsiStartWarnings() {
  if (aspi::OpeningUnderWay()) return;  // never waits on the window thread; asked again when the list came
  std::string detail;
  if (TakeScsiOpenWarning(&detail))
    QueueStartupWarning(LoadResString(kIdsScsiBusInfoError) + ":\n" + detail, LoadResString(kIdsErrorCaption),
                        MB_OK | MB_ICONEXCLAMATION);
  for (const std::string& problem : aspi::TakeBusWarnings())
    QueueStartupWarning(FormatPercentS(LoadResString(kIdsSimulatedRecorderUnusable), {problem}), "",
                        MB_OK | MB_ICONEXCLAMATION);
  for (const aspi::UnopenedDrive& drive : aspi::TakeUnopenedDrives())
    QueueStartupWarning(UnopenedDriveText(drive), "", MB_OK | MB_ICONEXCLAMATION);
}

void RegisterRecorderStep() {
  static bool added = false;
  if (added) return;
  added = true;
  StartupSequence::Instance().Add(
      {"SCSI transports and session manager", kRankRecorders,
       [] {
         // Opening every drive node may take a slow drive's time: the buses are scanned aside, and what
         // needs them waits for the scan on its worker (the recorder list, the source browser's drives).
         BeginOpenScsiTransports();
         InitSessionManager();
         // A program that ended during a recording left the desktop's automount off: it is switched on again.
         if (const CString state = UserStateFolder(); !state.empty())
           sessmgr::SetDesktopAutomountMarker(state + "/" + kAutomountMarkerName);
         sessmgr::RecoverDesktopAutomount();
         // While recorders are reserved for a recording, the desktop does not mount inserted discs.
         SetRecordingHoldHook([](bool recording) {
           if (recording) sessmgr::HoldDesktopAutomount();
           else sessmgr::RestoreDesktopAutomount();
         });
       },
       [] {
         ExitSessionManager();
         SetRecordingHoldHook(nullptr);
         sessmgr::RestoreDesktopAutomount();
         ForgetRecorderList();
         // A drive node still slow to open keeps nothing waiting: the scan closes what it opened when it
         // ended, and the next run finds the drives (and simulated recorders) as they are then.
         CloseScsiTransports([] { aspi::ForgetBuses(); });
       }});
  AppHooks& hooks = GetAppHooks();
  if (!hooks.readRecorders)
    hooks.readRecorders = [](std::function<void()> listed) {
      ShowQueuedStartupWarnings();
      RefreshRecorderList(FALSE);
      QueueScsiStartWarnings();
      ShowQueuedStartupWarnings();
      if (listed) listed();
    };
}
