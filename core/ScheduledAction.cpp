// One scheduled action: reading it, evaluating it for an event, saving it back.
#include <cstdio>

#include "AppMessages.h"
#include "MessageService.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "ScheduleServices.h"
#include "ScheduledActions.h"
#include "SettingsStore.h"
#include "inifile.h"

namespace {

constexpr UINT kIdsActionLanguageCode = 1137;

bool ParseDate(const CString& text, COleDateTime& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return false;
  return out.SetDateTime(y, mo, d, h, mi, s) == 0;
}

CString DateText(const COleDateTime& t) {
  char text[64];
  std::snprintf(text, sizeof(text), "%d/%d/%d %d:%d:%d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
                t.GetMinute(), t.GetSecond());
  return text;
}

CString ProfileString(const char* section, const char* key, const CString& file) {
  char buffer[1024];
  GetPrivateProfileString(section, key, "", buffer, sizeof(buffer), file.c_str());
  return buffer;
}

}  // namespace

CString CScheduledAction::KeyPath() const { return CString(kSchedulerKey) + "\\" + name; }

BOOL CScheduledAction::Read(HKEY fromRoot, DWORD itemType, const CString& itemName) {
  root = fromRoot;
  type = itemType;
  name = itemName;
  const CString path = KeyPath();
  const char* key = path.c_str();
  if (!ReadRegistryString(root, key, "Command Line", commandLine) || commandLine.empty()) return FALSE;
  ReadRegistryString(root, key, "Verb", verb);
  ReadRegistryString(root, key, "Parameter", parameter);
  ReadRegistryHex(root, key, "Modifier", &rule);
  ReadRegistryHex(root, key, "Flags", &flags);
  ReadRegistryHex(root, key, "Starts Done", &startsDone);
  CString text;
  lastRun = COleDateTime();
  if (ReadRegistryString(root, key, "Last Time Run", text) && !ParseDate(text, lastRun)) lastRun = COleDateTime();
  ReadRegistryHex(root, key, "Show", &show);
  ReadRegistryString(root, key, "Message", message);
  switch (type) {
    case SCHED_TYPE_WINDOW: {
      CString first, last;
      if (!ReadRegistryString(root, key, "First Start", first) || !ParseDate(first, firstStart)) return FALSE;
      if (!ReadRegistryString(root, key, "Last Start", last) || !ParseDate(last, lastStart)) return FALSE;
      break;
    }
    case SCHED_TYPE_COUNTED:
      if (!ReadRegistryHex(root, key, "Starts", &starts)) return FALSE;
      break;
    case SCHED_TYPE_ONCE:
    case SCHED_TYPE_UNLIMITED:
      break;
    default:
      return FALSE;
  }
  if (type != SCHED_TYPE_ONCE && rule == SCHED_EVERY_NTH) {
    if (!ReadRegistryHex(root, key, "Skip Count", &skipCount) || skipCount < 1) return FALSE;
    ReadRegistryHex(root, key, "Attempts", &attempts);
  } else if (type != SCHED_TYPE_ONCE && rule == SCHED_TIME_SPAN) {
    unsigned long days = 0;
    unsigned minutes = 0, hours = 0, seconds = 0;
    if (!ReadRegistryString(root, key, "Time Span", text) ||
        std::sscanf(text.c_str(), "%lu, %u, %u, %u", &days, &minutes, &hours, &seconds) != 4) {
      return FALSE;
    }
    if (timeSpan.SetDateTimeSpan(static_cast<LONGLONG>(days), static_cast<int>(hours), static_cast<int>(minutes),
                                 static_cast<int>(seconds)) != 0) {
      return FALSE;
    }
  }
  if (root == HKEY_LOCAL_MACHINE) ReadMachineState();
  return TRUE;
}

bool CScheduledAction::RuleAllows(const COleDateTime& now) {
  switch (rule) {
    case SCHED_EVERY_NTH: {
      const DWORD before = attempts++;
      return skipCount == 0 || before % skipCount == 0;  // a count of 0 runs at every evaluation
    }
    case SCHED_TIME_SPAN:
      return !lastRun.IsValid() || (now - lastRun).GetTotalSeconds() >= timeSpan.GetTotalSeconds();
    case SCHED_DAILY:
      return !lastRun.IsValid() || lastRun.GetYear() != now.GetYear() ||
             lastRun.GetDayOfYear() != now.GetDayOfYear();
    case SCHED_WEEKLY:
      return !lastRun.IsValid() || lastRun.GetYear() != now.GetYear() ||
             lastRun.GetDayOfYear() / 7 != now.GetDayOfYear() / 7;
    case SCHED_MONTHLY:
      return !lastRun.IsValid() || lastRun.GetYear() != now.GetYear() || lastRun.GetMonth() != now.GetMonth();
    default:
      return true;
  }
}

bool CScheduledAction::AskUser() {
  if (flags & SCHED_NOTICE) {
    const CString description = ReplaceSchedulePlaceholders(message);
    CString section = "Language." + LoadResString(kIdsActionLanguageCode);
    CString textFile = ProfileString(section.c_str(), "Textfile", description);
    if (textFile.empty()) {
      section = "Language.Default";
      textFile = ProfileString(section.c_str(), "Textfile", description);
    }
    if (textFile.empty()) return false;
    // Read as a regular file of bounded size: a FIFO or a device named there never holds the start.
    const CString noticePath = ReplaceSchedulePlaceholders(textFile);
    NoticeRequest request;
    const RegularFileStatus read = ReadRegularFile(noticePath.c_str(), kMaxNoticeFileBytes, request.text);
    if (read != RegularFileStatus::kOk) {
      if (read != RegularFileStatus::kMissing)
        std::fprintf(stderr, "tessaro: notice file %s is not shown: %s\n", noticePath.c_str(),
                     read == RegularFileStatus::kTooLarge   ? "too large"
                     : read == RegularFileStatus::kNotRegular ? "not a regular file"
                                                             : "cannot be read");
      return false;
    }
    request.caption = ProfileString(section.c_str(), "Caption", description);
    request.checkboxText = ProfileString(section.c_str(), "CheckboxText", description);
    request.actionText = ProfileString(section.c_str(), "ActionText", description);
    const NoticeResult result = ScheduleNotice(request);
    if (result.checked) flags |= SCHED_USED_UP;
    return result.button == IDOK;
  }
  if (message.empty()) return true;
  UINT style = MB_OK | MB_ICONINFORMATION;
  if (flags & SCHED_ASK_YESNO) style = MB_YESNO | MB_ICONQUESTION;
  else if (flags & SCHED_ASK_OKCANCEL) style = MB_OKCANCEL | MB_ICONINFORMATION;
  const int answer = GetMessageService().Show({message, GetAppName(), style});
  if (flags & SCHED_ASK_YESNO) return answer == IDYES;
  if (flags & SCHED_ASK_OKCANCEL) return answer == IDOK;
  return true;
}

BOOL CScheduledAction::Evaluate(int event) {
  if (flags & (SCHED_DISABLED | SCHED_USED_UP)) return FALSE;
  if (event == SCHED_PROGRAM_EXIT && !(flags & SCHED_AT_EXIT)) return FALSE;
  if (event == SCHED_AFTER_RECORDING && !(flags & SCHED_AFTER_RECORD)) return FALSE;
  if (event != SCHED_PROGRAM_START && event != SCHED_PROGRAM_EXIT && event != SCHED_AFTER_RECORDING) return FALSE;
  if ((flags & SCHED_NEEDS_INTERNET) && !ScheduleConnected()) return FALSE;
  const COleDateTime now = ScheduleNow();
  if (!RuleAllows(now)) return FALSE;
  switch (type) {
    case SCHED_TYPE_ONCE:
      flags |= SCHED_USED_UP;
      break;
    case SCHED_TYPE_WINDOW:
      if (now < firstStart) return FALSE;
      if (now > lastStart) {
        flags |= SCHED_USED_UP;
        return FALSE;
      }
      break;
    case SCHED_TYPE_COUNTED:
      if (++startsDone > starts) flags |= SCHED_USED_UP;  // this run still happens
      break;
    default:
      break;
  }
  lastRun = now;
  if (!AskUser()) return FALSE;
  const bool started = ScheduleStart(verb, ReplaceSchedulePlaceholders(commandLine),
                                     ReplaceSchedulePlaceholders(parameter), static_cast<int>(show));
  if (!started && (flags & SCHED_DELETE_ON_FAILURE)) flags |= SCHED_USED_UP;
  return started ? TRUE : FALSE;
}

BOOL CScheduledAction::Save() {
  const CString path = KeyPath();
  if (flags & SCHED_USED_UP) {
    if (RegDeleteTree(root, path.c_str()) == ERROR_SUCCESS) return TRUE;
    // A machine item the program may not delete is marked used up for this user instead.
    if (root == HKEY_LOCAL_MACHINE) {
      return WriteRegistryHex(HKEY_CURRENT_USER, MachineStatePath().c_str(), "Used Up", 1);
    }
    return FALSE;
  }
  bool written = true;
  if (rule == SCHED_EVERY_NTH) written = WriteRegistryHex(root, path.c_str(), "Attempts", attempts) && written;
  if (type == SCHED_TYPE_COUNTED) written = WriteRegistryHex(root, path.c_str(), "Starts Done", startsDone) && written;
  if (lastRun.IsValid()) {
    written = WriteRegistryString(root, path.c_str(), "Last Time Run", DateText(lastRun).c_str()) && written;
  }
  if (!written && root == HKEY_LOCAL_MACHINE) {
    // The machine's items keep their counters for this user when the machine's settings are read-only.
    const CString state = MachineStatePath();
    if (rule == SCHED_EVERY_NTH) WriteRegistryHex(HKEY_CURRENT_USER, state.c_str(), "Attempts", attempts);
    if (type == SCHED_TYPE_COUNTED) WriteRegistryHex(HKEY_CURRENT_USER, state.c_str(), "Starts Done", startsDone);
    if (lastRun.IsValid()) {
      WriteRegistryString(HKEY_CURRENT_USER, state.c_str(), "Last Time Run", DateText(lastRun).c_str());
    }
  }
  return TRUE;
}

CString CScheduledAction::MachineStatePath() const { return CString(kSchedulerMachineStateKey) + "\\" + name; }

void CScheduledAction::ReadMachineState() {
  const CString state = MachineStatePath();
  DWORD usedUp = 0;
  if (ReadRegistryHex(HKEY_CURRENT_USER, state.c_str(), "Used Up", &usedUp) && usedUp) flags |= SCHED_USED_UP;
  ReadRegistryHex(HKEY_CURRENT_USER, state.c_str(), "Starts Done", &startsDone);
  ReadRegistryHex(HKEY_CURRENT_USER, state.c_str(), "Attempts", &attempts);
  CString text;
  COleDateTime run;
  if (ReadRegistryString(HKEY_CURRENT_USER, state.c_str(), "Last Time Run", text) && ParseDate(text, run)) lastRun = run;
}
