// The loaded scheduled actions, the three events, and the replaceable services.
#include <mutex>

#include "AppMessages.h"
#include "AppState.h"
#include "GuiBridge.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "ScheduleServices.h"
#include "ScheduledActions.h"
#include "SettingsStore.h"
#include "StartupSequence.h"

namespace {

std::vector<CScheduledAction> g_actions;
std::function<COleDateTime()> g_clock;
std::function<bool()> g_connected;
ScheduleStarter g_starter;
INoticeDialog* g_notice = nullptr;

void LoadRoot(HKEY root) {
  for (const std::string& name : registry::SubkeyNames(root, kSchedulerKey)) {
    const CString path = CString(kSchedulerKey) + "\\" + name;
    DWORD type = 0;
    if (!ReadRegistryHex(root, path.c_str(), "Type", &type)) continue;
    CScheduledAction action;
    if (action.Read(root, type, name)) g_actions.push_back(std::move(action));
  }
}

}  // namespace

COleDateTime ScheduleNow() { return g_clock ? g_clock() : COleDateTime::GetCurrentTime(); }
bool ScheduleConnected() { return g_connected ? g_connected() : HasInternetConnection(); }
bool ScheduleStart(const CString& verb, const CString& file, const CString& params, int show) {
  return g_starter ? g_starter(verb, file, params, show) : StartScheduledCommand(verb, file, params, show);
}
NoticeResult ScheduleNotice(const NoticeRequest& request) {
  if (g_notice) return g_notice->Show(request);
  // The program's notice: a box of the message service with the check box and the action button.
  bool checked = false;
  MessageRequest box;
  box.text = request.text;
  box.caption = request.caption.empty() ? GetAppName() : request.caption;
  box.type = MB_OKCANCEL | MB_ICONINFORMATION;
  box.checkText = request.checkboxText.empty() ? LoadResString(kIdsNoticeCheckText) : request.checkboxText;
  box.actionText = request.actionText.empty() ? LoadResString(kIdsNoticeActionText) : request.actionText;
  box.checked = &checked;
  NoticeResult result;
  result.button = GetMessageService().Show(box) == IDOK ? IDOK : IDCANCEL;
  result.checked = checked;
  return result;
}

void SetScheduleClock(std::function<COleDateTime()> now) { g_clock = std::move(now); }
void SetScheduleConnectivity(std::function<bool()> connected) { g_connected = std::move(connected); }
void SetScheduleStarter(ScheduleStarter starter) { g_starter = std::move(starter); }
void SetNoticeDialog(INoticeDialog* dialog) { g_notice = dialog; }

std::vector<CScheduledAction>& GetScheduledActions() { return g_actions; }

int LoadScheduledActions() {
  g_actions.clear();
  LoadRoot(HKEY_CURRENT_USER);
  LoadRoot(HKEY_LOCAL_MACHINE);
  return static_cast<int>(g_actions.size());
}

int RunScheduledActions(int event) {
  for (CScheduledAction& action : g_actions) action.Evaluate(event);
  for (CScheduledAction& action : g_actions) action.Save();
  return 1;
}

void RaiseAfterRecordingEvent() {
  RunOnGuiThread([] { RunScheduledActions(SCHED_AFTER_RECORDING); });
}

void RegisterSchedulerStep() {
  static bool added = false;
  if (added) return;
  added = true;
  const auto plain = [](int event) { RunScheduledActions(event); };
  // What a run put around the hook ends with that run: the next run in this process finds the plain one.
  StartupSequence::Instance().Add({"scheduled actions", kRankScheduler, [] { LoadScheduledActions(); }, [plain] {
                                     g_actions.clear();
                                     GetAppHooks().runScheduledActions = plain;
                                   }});
  GetAppHooks().runScheduledActions = plain;
}
