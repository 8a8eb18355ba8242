#include "DiscCommands.h"

#include "AppSettings.h"
#include "DiscInRecorder.h"
#include "DocumentWriteCommands.h"
#include "RecorderList.h"

bool FirstRecorderCanErase() {
  const CAppSettings& s = GetAppSettings();
  if (s.m_recorderIds.empty() || !FindRecorder(s.m_recorderIds.front())) return false;
  _RECORDER_EX* info = nullptr;
  return Q9RE_GetRecorderInfo(s.m_recorderIds.front(), &info) == 0 && info && (info->writeModes & 0x80000000u);
}

void RegisterDiscCommandServices() {
  DiscCommandServices services;
  services.recorderListExists = [] { return GetRecorderList() != nullptr; };
  services.firstRecorderCanErase = &FirstRecorderCanErase;
  services.discDialog = [](int page) {
    DoDiscInRecorderDlg(-1, TRUE, -1, -1, nullptr, -1, FALSE, page, 0);
    DeselectRecorder();
  };
  services.discDialogAvailable = &HasDiscInRecorderRunner;
  SetDiscCommandServices(std::move(services));
}
