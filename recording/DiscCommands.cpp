/*
 * Supplies the disc commands with their services and keeps one erase answer for the first recorder
 * in the settings. The functions here share that answer, so it must be told whenever the disc may
 * have changed, as the disc dialog's service does after it closes.
 */
#include "DiscCommands.h"

#include "AppSettings.h"
#include "DiscInRecorder.h"
#include "DocumentWriteCommands.h"
#include "EraseAnswer.h"
#include "RecorderList.h"

namespace {

EraseAnswer& FirstRecorderAnswer() {
  // Made on first use and kept until the program ends.
  static EraseAnswer answer;
  return answer;
}

}  // namespace

bool FirstRecorderCanErase() {
  const CAppSettings& s = GetAppSettings();
  // The list is tested for being empty before its first entry is read, and a recorder that is not
  // found is never asked.
  if (s.m_recorderIds.empty() || !FindRecorder(s.m_recorderIds.front())) return false;
  return FirstRecorderAnswer().CanErase(s.m_recorderIds.front());
}

void WaitForFirstRecorderAnswer() { FirstRecorderAnswer().Wait(); }

void FirstRecorderDiscChanged() { FirstRecorderAnswer().DiscChanged(); }

void ForgetFirstRecorderAnswer() { FirstRecorderAnswer().Forget(); }

void RegisterDiscCommandServices() {
  DiscCommandServices services;
  services.recorderListExists = [] { return GetRecorderList() != nullptr; };
  services.firstRecorderCanErase = &FirstRecorderCanErase;
  services.discDialog = [](int page) {
    DoDiscInRecorderDlg(-1, TRUE, -1, -1, nullptr, -1, FALSE, page, 0);
    DeselectRecorder();
    FirstRecorderDiscChanged();  // erased, closed, ejected or another put in
  };
  services.discDialogAvailable = &HasDiscInRecorderRunner;
  SetDiscCommandServices(std::move(services));
}
