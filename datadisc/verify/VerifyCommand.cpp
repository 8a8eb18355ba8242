#include "VerifyCommand.h"

#include <unistd.h>

#include <system_error>
#include <thread>

#include "AppSettings.h"
#include "MessageService.h"
#include "ReportLog.h"
#include "ResStrings.h"
#include "VerifyTextIds.h"
#include "WriteJob.h"
#include "proc.h"

namespace {

constexpr UINT IDS_VERIFY_EDITOR_FAILED = 439;
constexpr UINT IDS_VERIFY_THREAD_FAILED = 436;

int Ask(const CString& text, UINT type) {
  MessageRequest request;
  request.text = text;
  request.type = type;
  return GetMessageService().Show(request);
}

// The compare runs on a worker under the progress window: the worker waits until the window exists,
// reports its percent and texts to it, takes its Cancel between entries and closes it at the end. Without
// an installed window (tests, tools) it runs to the end on its own.
void VerifyUnderProgress(CCDJobFSys& job, VerifyRun& run) {
  WRITE_JOB_PARAM param;
  WriteStartEvent start;
  run.progress = [&param, &run](int percent, const CString& text) {
    WaitWriteGate();  // the user is being asked whether to cancel
    if (param.cancel.load()) run.cancel = true;
    IProgressWindow* window = GetProgressWindow();
    if (!window) return;
    if (percent >= 0)
      window->SetPos(percent, percent);
    else
      window->SetText(text, CString());
  };
  const auto work = [&] {
    if (!start.Wait()) {
      run.aborted = TRUE;
      return;
    }
    if (IProgressWindow* window = GetProgressWindow()) window->SetTitle(LoadResString(IDS_VERIFY_TITLE));
    VerifyProjectDisc(job, run);
    if (param.cancel.load()) run.aborted = TRUE;
    if (IProgressWindow* window = GetProgressWindow()) window->End(run.aborted ? 0 : 1);
  };
  std::thread thread;
  try {
    thread = std::thread(work);
  } catch (const std::system_error&) {
    Ask(LoadResString(IDS_VERIFY_THREAD_FAILED), MB_OK | MB_ICONEXCLAMATION);
    run.aborted = TRUE;
    return;
  }
  const auto join = [&] {
    if (thread.joinable()) thread.join();
  };
  int shown = 0;
  if (ProgressRunner runner = GetProgressRunner()) {
    try {
      shown = runner(param, start, join, 2);
    } catch (...) {
      shown = 2;
    }
  } else {
    start.Set();
  }
  if (shown == 2) start.Abandon();  // no window came up: the worker stops waiting
  join();
  run.progress = {};
}

}  // namespace

BOOL RunDiscVerify(CCDJobFSys& job, const CString& discRoot, std::function<CString()> readLabel,
                   const CString& logPath) {
  const CAppSettings& settings = GetAppSettings();
  VerifyRun run;
  run.useJoliet = settings.m_generateJoliet;
  run.retries = settings.m_retries > 0 ? settings.m_retries : 10;
  run.discRoot = discRoot;
  run.driveName = discRoot;
  run.readLabel = std::move(readLabel);
  VerifyUnderProgress(job, run);
  if (run.log.empty()) {
    Ask(LoadResString(run.aborted ? IDS_VERIFY_ABORTED : IDS_VERIFY_NO_ERRORS), MB_OK | MB_ICONINFORMATION);
    return run.aborted;
  }
  CReportLog log;
  if (log.Open(logPath.c_str(), FALSE)) {
    for (const CString& line : run.log) log.Write(line.c_str());
    log.Close();
  }
  if (Ask(LoadResString(IDS_VERIFY_VIEW_LOG), MB_YESNO | MB_ICONQUESTION) == IDYES) {
    if (settings.m_externalEditor.empty() ||
        !proc::StartProgram({settings.m_externalEditor, logPath}).started)
      Ask(LoadResString(IDS_VERIFY_EDITOR_FAILED), MB_OK | MB_ICONEXCLAMATION);
  } else {
    ::unlink(logPath.c_str());
  }
  return run.aborted;
}
