// What the library asks of a person, and where status texts go when no request takes them. The windows
// of the library install these when it loads; tests install their own answers.
#pragma once

#include <functional>
#include <string>

#include "q9cddb.h"

namespace q9cddb {

struct UiHooks {
  // The proxy password prompt; false when cancelled. Called on a worker thread.
  std::function<bool(const std::string& proxyUser, const std::string& proxyHost, std::string& password)>
      askPassword;
  // A Yes/No question; true for Yes. Called on a worker thread.
  std::function<bool(const std::string& text)> askYesNo;
  // The settings sheet on the library's settings; true for OK. Called on the caller's thread.
  std::function<bool(void* parent, CddbSettings& settings)> settingsSheet;
  // Runs the status dialog while the worker runs: start() resumes the worker, and the dialog stays until
  // finished() is true (checked after every status text and when the worker ends). Blocks its caller.
  std::function<void(const std::function<void()>& start, const std::function<bool()>& finished)>
      statusDialog;
  // Waits for a worker's end on the caller's thread while keeping windows served.
  std::function<void(const std::function<bool()>& ended)> waitServed;
};

// The hooks in force (the windows' when none were set). Reset(): back to those.
UiHooks& Hooks();
void ResetHooks();
// The windows register themselves here when the library loads.
void SetDefaultHooks(const UiHooks& hooks);

// Status texts: to the running request's callback, else to the open status window, else dropped.
void SetCurrentStatusCallback(CddbStatusCallback callback);
void SetStatusWindow(std::function<void(const std::string&)> window);
int ReportStatusText(const std::string& text);
int ReportStatus(unsigned id, const std::vector<std::string>& args = {});

// Sets the running worker's cancel flag without waiting for its end.
void SignalCancel();

}  // namespace q9cddb
