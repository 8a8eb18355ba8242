#include "HostDiscCallbacks.h"

#include <memory>

#include "AppSettings.h"
#include "HostCallbacks.h"
#include "RecordRoad.h"
#include "RecorderList.h"
#include "receng.h"

DWORD RecorderInfoForHost(void** out) {
  const CAppSettings& settings = GetAppSettings();
  if (!out || !GetRecorderList() || settings.m_recorderCount <= 0 || settings.m_recorderIds.empty())
    return RE_NO_RECORDER;
  const DWORD id = settings.m_recorderIds.front();
  if (!FindRecorder(id)) return RE_NO_RECORDER;
  _RECORDER_EX* info = nullptr;
  const DWORD result = Q9RE_GetRecorderInfo(id, &info);
  if (result != 0 || !info) return result ? result : RE_NO_RECORDER;
  *out = info;
  return 0;
}

namespace {

DWORD ReadDiscForHost(void** out) {
  bool selectedHere = false;
  if (!Q9RE_SelectedRecorder()) {
    if (!SelectCurrentRecorder()) {
      DeselectRecorder();
      return RE_NO_RECORDER;
    }
    selectedHere = true;
  }
  _DISC_EX* disc = nullptr;
  DWORD status = RE_NO_RECORDER;
  const DWORD result = Q9RE_GetDiscInfo(1, &disc, &status);
  if (result == 0 && out) *out = disc;
  if (selectedHere) DeselectRecorder();
  return result == 0 ? 0 : status;
}

}  // namespace

DWORD DiscInfoForHost(void** out) {
  // Asked aside when a plug-in calls from the window thread, which is served meanwhile.
  struct Answer {
    DWORD code = RE_NO_RECORDER;
    void* disc = nullptr;
  };
  auto answer = std::make_shared<Answer>();
  RunDriveQuestion([answer] { answer->code = ReadDiscForHost(&answer->disc); });
  if (answer->code == 0 && out) *out = answer->disc;
  return answer->code;
}

void RegisterHostDiscCallbacks() {
  GetHostServices().getRecorderInfo = RecorderInfoForHost;
  GetHostServices().getDiscInfo = DiscInfoForHost;
}
