// A plain data project that outgrew the disc after data was added offers to spread over several discs.
#include "AppMessages.h"
#include "AppSettings.h"
#include "CCDJobFSys.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "SpanTextIds.h"

BOOL CCDJobFSys::OfferSpanning() {
  if (m_bSpanning || !CanSpan(FALSE)) return FALSE;
  const int capacity = GetAppSettings().m_cdSize;
  if (capacity >= 0 && DWORD(capacity) >= m_dwSize) return FALSE;
  if (GetMessageService().Show({LoadResString(IDS_SPAN_OFFER), GetAppName(), MB_YESNO | MB_ICONQUESTION}) != IDYES)
    return FALSE;
  m_wTypeCode = 22;
  RemoveAutorunEntry(FALSE);
  m_bSpanning = TRUE;
  PlanLayerlapSet();
  return TRUE;
}
