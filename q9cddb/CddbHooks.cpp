/*
 * Holds the process-wide UI hooks and the two receivers of status texts, a callback and a window
 * function. ReportStatus formats a module string and passes it to ReportStatusText, where the
 * callback takes precedence over the window; with neither set, the text is dropped and 0 returned.
 */
#include "CddbHooks.h"

#include <mutex>

#include "CddbText.h"

namespace q9cddb {

namespace {
struct State {
  std::mutex lock;
  UiHooks defaults;
  UiHooks hooks;
  CddbStatusCallback callback = nullptr;
  std::function<void(const std::string&)> window;
};
State& state() {
  static State s;
  return s;
}
}  // namespace

UiHooks& Hooks() { return state().hooks; }

void ResetHooks() { state().hooks = state().defaults; }

void SetDefaultHooks(const UiHooks& hooks) {
  state().defaults = hooks;
  state().hooks = hooks;
}

void SetCurrentStatusCallback(CddbStatusCallback callback) {
  std::lock_guard guard(state().lock);
  state().callback = callback;
}

void SetStatusWindow(std::function<void(const std::string&)> window) {
  std::lock_guard guard(state().lock);
  state().window = std::move(window);
}

int ReportStatusText(const std::string& text) {
  CddbStatusCallback callback;
  std::function<void(const std::string&)> window;
  {
    // Both are copied so that they run without the lock; a receiver that sets a new callback or
    // window would otherwise deadlock.
    std::lock_guard guard(state().lock);
    callback = state().callback;
    window = state().window;
  }
  if (callback) return callback(text.c_str());
  if (window) {
    window(text);
    return 1;
  }
  return 0;
}

int ReportStatus(unsigned id, const std::vector<std::string>& args) {
  return ReportStatusText(FormatText(LoadModuleString(id), args));
}

}  // namespace q9cddb
