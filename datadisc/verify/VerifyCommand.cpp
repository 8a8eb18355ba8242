/*
 * Runs the disc compare for the user and reports how it ended. A run is filled from the settings
 * and compared on a worker under the progress window. An empty log leads to a single closing
 * message; otherwise the lines go to a log file, which is offered in the external editor and
 * deleted when declined.
 */
#include "VerifyCommand.h"

#include <unistd.h>

#include "AppSettings.h"
#include "MessageService.h"
#include "ProgressWorker.h"
#include "ReportLog.h"
#include "ResStrings.h"
#include "VerifyTextIds.h"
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

// The compare runs on a worker under the progress window: its percent and texts go there and its Cancel
// ends the run between entries. Without an installed window (tests, tools) it runs to the end on its own.
void VerifyUnderProgress(CCDJobFSys& job, VerifyRun& run) {
  const auto work = [&](const ProgressStep& step, std::atomic<int>& cancel) -> BOOL {
    // Cancel is noticed only when progress is reported, which happens per entry, so a file being
    // compared is finished first.
    run.progress = [&](int percent, const CString& text) {
      if (!step(percent, text)) run.cancel = true;
    };
    VerifyProjectDisc(job, run);
    // The callback refers to step, which is valid only during this call, while run lives on in the
    // caller.
    run.progress = {};
    return !run.aborted && !cancel.load();
  };
  BOOL finished = FALSE;
  if (!RunUnderProgressWindow(LoadResString(IDS_VERIFY_TITLE), 2, work, finished))
    Ask(LoadResString(IDS_VERIFY_THREAD_FAILED), MB_OK | MB_ICONEXCLAMATION);
  // Covers a worker that did not start, and a Cancel that came too late for the compare to set the
  // flag itself.
  if (!finished) run.aborted = TRUE;
}

}  // namespace

BOOL RunDiscVerify(CCDJobFSys& job, const CString& discRoot, std::function<CString()> readLabel,
                   const CString& logPath, std::function<CString()> readRoot) {
  const CAppSettings& settings = GetAppSettings();
  VerifyRun run;
  run.useJoliet = settings.m_generateJoliet;
  // Zero or a negative setting falls back to 10 retries.
  run.retries = settings.m_retries > 0 ? settings.m_retries : 10;
  run.discRoot = discRoot;
  run.driveName = discRoot;
  run.readLabel = std::move(readLabel);
  run.readRoot = std::move(readRoot);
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
    // With no editor set, nothing is started and the failure message appears; the log file stays
    // in place.
    if (settings.m_externalEditor.empty() ||
        !proc::StartProgram({settings.m_externalEditor, logPath}).started)
      Ask(LoadResString(IDS_VERIFY_EDITOR_FAILED), MB_OK | MB_ICONEXCLAMATION);
  } else {
    ::unlink(logPath.c_str());
  }
  return run.aborted;
}
