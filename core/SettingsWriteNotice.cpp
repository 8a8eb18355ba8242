/*
 * Holds a failed settings write back until boxes are allowed, then reports it in one message box.
 * Failure and enabling may come in either order: each sets its flag and tries to show the box.
 * Three flags under one lock decide which call wins.
 */
#include "SettingsWriteNotice.h"

#include <mutex>

#include "AppMessages.h"
#include "ResStrings.h"
#include "TextFormat.h"
#include "registry.h"

namespace {

constexpr UINT kIdsSettingsNotSaved = 7120000;

std::mutex g_noticeLock;
bool g_enabled = false;
bool g_failed = false;
bool g_shown = false;

// Takes the right to show the notice: true once per run, for a failure while showing is enabled.
bool TakeNotice() {
  std::lock_guard<std::mutex> guard(g_noticeLock);
  if (!g_enabled || !g_failed || g_shown) return false;
  g_shown = true;
  return true;
}

bool ShowNotice() {
  // The lock is already released when the box opens, so a failure noted meanwhile neither waits
  // nor opens another.
  if (!TakeNotice()) return false;
  const CString text =
      FormatPercentS(LoadResString(kIdsSettingsNotSaved), {registry::HiveFolder(HKEY_CURRENT_USER)});
  AppMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
  return true;
}

}  // namespace

void NoteSettingsWriteFailure() {
  {
    std::lock_guard<std::mutex> guard(g_noticeLock);
    g_failed = true;
  }
  ShowNotice();
}

bool EnableSettingsWriteNotice() {
  {
    std::lock_guard<std::mutex> guard(g_noticeLock);
    g_enabled = true;
  }
  return ShowNotice();
}

void ResetSettingsWriteNotice() {
  std::lock_guard<std::mutex> guard(g_noticeLock);
  g_enabled = g_failed = g_shown = false;
}
