// Scheduled actions: items under "Software\Varnu\Tessaro\Scheduler\<name>" of HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE that start a program, a document or an internet address at program start, at
// program exit or after a recording, under a lifetime rule (type) and a trigger rule (modifier),
// optionally after a question or a notice. Counters and the last run time are written back; items
// that are used up are deleted. Commands start with an argv or through the desktop's opener; no shell
// is involved. The clock, the connectivity check, the starter and the notice dialog can be replaced.
#pragma once

#include <functional>
#include <vector>

#include "OleDateTime.h"
#include "registry.h"
#include "wintypes.h"

inline constexpr const char* kSchedulerKey = "Software\\Varnu\\Tessaro\\Scheduler";
// Below HKEY_CURRENT_USER: the counters of machine items, kept per user because the program cannot write
// the machine's settings ("Attempts", "Starts Done", "Last Time Run", "Used Up").
inline constexpr const char* kSchedulerMachineStateKey = "Software\\Varnu\\Tessaro\\Scheduler Machine State";

enum : int { SCHED_PROGRAM_START = 1, SCHED_PROGRAM_EXIT = 2, SCHED_AFTER_RECORDING = 3 };

// "Type": lifetime rule.
enum : DWORD { SCHED_TYPE_ONCE = 1, SCHED_TYPE_WINDOW = 2, SCHED_TYPE_COUNTED = 3, SCHED_TYPE_UNLIMITED = 4 };
// "Modifier": trigger rule (any other value: every evaluation).
enum : DWORD { SCHED_EVERY_NTH = 1, SCHED_TIME_SPAN = 2, SCHED_DAILY = 3, SCHED_WEEKLY = 4, SCHED_MONTHLY = 5 };
// "Flags".
enum : DWORD {
  SCHED_AT_EXIT = 0x01,
  SCHED_NEEDS_INTERNET = 0x02,
  SCHED_DELETE_ON_FAILURE = 0x04,
  SCHED_AFTER_RECORD = 0x08,
  SCHED_DISABLED = 0x10,
  SCHED_USED_UP = 0x20,
  SCHED_ASK_YESNO = 0x40,
  SCHED_ASK_OKCANCEL = 0x80,
  SCHED_NOTICE = 0x200,
};

// A notice's text file larger than this is not shown.
inline constexpr size_t kMaxNoticeFileBytes = 1024 * 1024;

// What the notice dialog shows, read from the item's description file.
struct NoticeRequest {
  CString text;          // the whole text file
  CString caption;       // "Caption" (empty: the dialog's own)
  CString checkboxText;  // "CheckboxText"
  CString actionText;    // "ActionText"
};
struct NoticeResult {
  int button = IDCANCEL;  // IDOK when the user chose the action
  bool checked = false;   // the check box at the end
};
class INoticeDialog {
 public:
  virtual ~INoticeDialog() = default;
  virtual NoticeResult Show(const NoticeRequest& request) = 0;
};

// What starts an item's command: verb, file (program, document or URL), parameters, show command.
// true when it started.
using ScheduleStarter = std::function<bool(const CString& verb, const CString& file, const CString& params, int show)>;

class CScheduledAction {
 public:
  // Reads the item below root; 1 when it is usable.
  BOOL Read(HKEY root, DWORD type, const CString& name);
  // Evaluates the item for the event; 1 when its command was started.
  BOOL Evaluate(int event);
  // Deletes a used-up item's key, else writes its counters and last run time back. 1 on success.
  BOOL Save();

  DWORD type = 0;
  DWORD rule = 0;
  DWORD flags = 0;
  CString name;
  HKEY root = nullptr;
  CString commandLine, parameter, verb, message;
  COleDateTime firstStart, lastStart, lastRun;
  DWORD starts = 0, skipCount = 0, startsDone = 0, attempts = 0;
  DWORD show = 1;
  COleDateTimeSpan timeSpan;

 private:
  CString KeyPath() const;
  CString MachineStatePath() const;
  void ReadMachineState();
  bool RuleAllows(const COleDateTime& now);
  bool AskUser();
};

// Frees the previous items and reads those of both roots (the user's first); returns their count.
int LoadScheduledActions();
// Evaluates every loaded item for the event, then saves every item. Returns 1.
int RunScheduledActions(int event);
// The loaded items.
std::vector<CScheduledAction>& GetScheduledActions();

// Replacements (null restores the real one).
void SetScheduleClock(std::function<COleDateTime()> now);
void SetScheduleConnectivity(std::function<bool()> connected);
void SetScheduleStarter(ScheduleStarter starter);
// Not owned; without one the notice is a box of the message service (check box and action button).
void SetNoticeDialog(INoticeDialog* dialog);
// Default texts of the notice's check box and action button.
inline constexpr UINT kIdsNoticeCheckText = 1050401;
inline constexpr UINT kIdsNoticeActionText = 1050402;

// The placeholders of commands, parameters and notice files replaced ("%APPVER%", "%APP%", "%OSVER%",
// "%OS%", "%LANG%", "%WINDIR%", "%WINSYSDIR%", "%TMPDIR%", "%APPDIR%", in that order).
CString ReplaceSchedulePlaceholders(const CString& text);

// The real starter: a URL or a document goes to the desktop's opener; a program starts with its
// parameters split into arguments (blanks separate, double quotes group, "" inside quotes is a quote).
bool StartScheduledCommand(const CString& verb, const CString& file, const CString& params, int show);
// Arguments of a parameter text, split as above.
std::vector<std::string> SplitScheduleParameters(const CString& params);
// True when the computer has a usable route other than loopback (a default route).
bool HasInternetConnection();

// The write operation has returned, whatever its outcome: the actions for "after a recording" run (on
// the GUI thread; callable from the write worker). The record pane calls it when its write ends.
void RaiseAfterRecordingEvent();

// Adds the load at the scheduler's place in the start-up order and sets the start and exit hook.
void RegisterSchedulerStep();
