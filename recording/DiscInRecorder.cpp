#include "DiscInRecorder.h"

#include "AppMessages.h"
#include "MessageService.h"
#include "RecorderList.h"
#include "ResStrings.h"

namespace {

DiscInRecorderRunner g_runner;

}  // namespace

void SetDiscInRecorderRunner(DiscInRecorderRunner runner) { g_runner = std::move(runner); }
bool HasDiscInRecorderRunner() { return static_cast<bool>(g_runner); }

int SelectRecorderFor(const DiscInRecorderArgs& args) {
  if (args.recorderId == 0xFFFFFFFFu) return SelectCurrentRecorder();
  return Q9RE_SelectRecorder(args.recorderId) != nullptr;
}

int QueryTrayStatus() {
  DWORD out = 0;
  Q9RE_OpenCloseTray(5, &out);
  return int((out >> 16) & 0xFF);
}

DiscCheckResult CheckDiscInRecorder(const DiscInRecorderArgs& args, _DISC_EX** disc) {
  _DISC_EX* info = nullptr;
  DWORD status = 0;
  if (QueryTrayStatus() == TRAY_LOADED && (Q9RE_GetDiscInfo(1, &info, &status) != 0 || !ResultAcceptable(status)))
    info = nullptr;
  MarkClosedDisc(info);
  if (disc) *disc = info;
  DiscCheckRequest q;
  q.requirements = args.requirements;
  q.requiredAddress = args.requiredAddress;
  q.requiredSize = args.requiredSize;
  q.requiredTracks = args.requiredTracks;
  q.oversizeAllowed = args.oversizeAllowed != 0;
  const int tray = WaitWhileTrayBusy(&QueryTrayStatus, 5000);
  return CheckDisc(info, tray, q, ReadDiscCheckContext());
}

BOOL DoDiscInRecorderDlg(int timeoutSeconds, BOOL closeSessionPage, LONG requiredAddress, LONG requiredSize,
                         _DISC_EX** disc, int requiredTracks, BOOL oversizeAllowed, int initialPage,
                         DWORD requirements) {
  DiscInRecorderArgs a;
  a.timeoutSeconds = timeoutSeconds;
  a.closeSessionPage = closeSessionPage;
  a.requiredAddress = requiredAddress;
  a.requiredSize = requiredSize;
  a.requiredTracks = requiredTracks;
  a.oversizeAllowed = oversizeAllowed;
  a.initialPage = initialPage;
  a.requirements = requirements;
  return DoDiscInRecorderDlg(a, disc);
}

BOOL DoDiscInRecorderDlg(const DiscInRecorderArgs& a, _DISC_EX** disc) {
  if (g_runner) return g_runner(a, disc);
  if (!SelectRecorderFor(a)) {
    GetMessageService().Show({LoadResString(482), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
    if (disc) *disc = nullptr;
    return FALSE;
  }
  const DiscCheckResult r = CheckDiscInRecorder(a, disc);
  if (r.accepted) return TRUE;
  // No person to change the disc: the reason is named and the step ends as cancelled.
  const CString why = r.refusal ? LoadResString(r.refusal) : LoadResString(IDS_DIR_INSERT_DISC);
  GetMessageService().Show({why, GetAppName(), MB_OK | MB_ICONEXCLAMATION});
  return FALSE;
}
