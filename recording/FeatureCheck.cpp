#include "FeatureCheck.h"

#include <algorithm>

#include "AppMessages.h"
#include "AppSettings.h"
#include "MessageService.h"
#include "RecordPaneTextIds.h"
#include "ResStrings.h"
#include "TessaroDoc.h"

FeatureList CollectUnsupportedFeatures(const ZEB_TRACKINFO* table, int count, DWORD modes, DWORD features, BOOL dao) {
  FeatureList list;
  const auto add = [&](UINT id, bool hard) {
    if (std::find(list.textIds.begin(), list.textIds.end(), id) == list.textIds.end()) list.textIds.push_back(id);
    list.hard = list.hard || hard;
  };
  int tracks = 0;  // records other than LEADIN so far
  for (int i = 0; table && i < count; ++i) {
    const ZEB_TRACKINFO& t = table[i];
    const bool leadIn = t.dwFlags & TF_LEADIN;
    if (leadIn && t.bSubMode && (features & 0x30) != 0x30) add(1009, false);
    if (!leadIn && t.bSubMode && !(features & 0x10)) add(967, false);
    if (leadIn && !t.bSubMode && !(features & 0x20)) add(966, false);
    if (!leadIn) {
      switch (t.wTrackMode) {
        case TM_CDDA:
          if (!(modes & 0x10)) add(874, true);
          if (tracks > 0 && (t.dwFlags & TF_PREGAP) && t.dwPregap != kStandardPregap && !(modes & 0x4000000) && !dao)
            add(875, false);
          if (t.wIndexCount > 0 && !dao) add(857, false);
          break;
        case TM_CDROM:
          if (!(modes & 0x02)) add(871, true);
          break;
        case TM_CDROMXA:
        case TM_CDXA:
          if (!(modes & 0x04)) add(872, true);
          break;
        case TM_CDI:
          if (!(modes & 0x08)) add(873, true);
          break;
        default:
          break;
      }
      ++tracks;
    }
    if ((t.dwFlags & TF_SESSION) && !(modes & 0x800)) add(860, true);
    if ((t.dwFlags & TF_DAORAW) && !(features & 0x04)) add(876, false);
  }
  return list;
}

std::string FeatureListText(const FeatureList& list) {
  std::string text;
  for (UINT id : list.textIds) text += (text.empty() ? "" : ", ") + LoadResString(id);
  return text;
}

int CheckUnsupportedFeatures(const _RECORDER_EX* recorder, bool secondCheck) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  ZEB_TRACKINFO* table = nullptr;
  const int count = doc && !doc->Jobs().empty() ? doc->GetTracks(&table, FALSE, 0) : 0;
  if (count <= 0 || !table) return 1;
  CAppSettings& settings = GetAppSettings();
  const FeatureList list = CollectUnsupportedFeatures(table, count, recorder ? recorder->writeModes : 0,
                                                      recorder ? recorder->features : 0, settings.m_dao);
  if (list.textIds.empty()) return 1;
  if (!list.hard) {
    if (secondCheck) return IDIGNORE;
    if (!settings.m_featureWarning) return 1;
  }
  const std::string text = FormatMessageText(LoadResString(list.hard ? IDS_FW_HARD : IDS_FW_SOFT), {FeatureListText(list)});
  if (list.hard) {
    GetMessageService().Show({text, LoadResString(IDS_FW_CAPTION), MB_OK | MB_ICONSTOP});
    return IDCANCEL;
  }
  bool dontShow = !settings.m_featureWarning;
  MessageRequest request{text, LoadResString(IDS_FW_CAPTION), MB_OKCANCEL | MB_ICONEXCLAMATION};
  request.checkText = LoadResString(IDS_FW_DONT_SHOW);
  request.actionText = LoadResString(IDS_FW_IGNORE);
  request.checked = &dontShow;
  const int answer = GetMessageService().Show(request);
  settings.m_featureWarning = !dontShow;
  return answer == IDOK ? IDIGNORE : IDCANCEL;
}
