#include "ProgressWorker.h"

#include <system_error>
#include <thread>

#include "WriteJob.h"

BOOL RunUnderProgressWindow(const CString& title, int style, const ProgressWork& work, BOOL& result) {
  WRITE_JOB_PARAM param;
  WriteStartEvent start;
  result = FALSE;
  const ProgressStep step = [&param](int percent, const CString& text) {
    param.gate.Wait();  // the user is being asked whether to cancel
    if (IProgressWindow* window = GetProgressWindow()) {
      if (!text.empty()) window->SetText(text, CString());
      if (percent >= 0) window->SetPos(percent, percent);
    }
    return !param.cancel.load();
  };
  const auto worker = [&] {
    if (!start.Wait()) return;
    if (IProgressWindow* window = GetProgressWindow()) window->SetTitle(title);
    result = work(step, param.cancel);
    if (IProgressWindow* window = GetProgressWindow()) window->End(result ? 1 : 0);
  };
  std::thread thread;
  try {
    thread = std::thread(worker);
  } catch (const std::system_error&) {
    return FALSE;
  }
  const auto join = [&] {
    if (thread.joinable()) thread.join();
  };
  int shown = 0;
  if (ProgressRunner runner = GetProgressRunner()) {
    try {
      shown = runner(param, start, join, style);
    } catch (...) {
      shown = 2;
    }
  } else {
    start.Set();
  }
  if (shown == 2) start.Abandon();  // no window came up: the worker stops waiting
  join();
  return TRUE;
}
