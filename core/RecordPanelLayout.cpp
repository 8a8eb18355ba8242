#include "RecordPanelLayout.h"

RECORD_PANEL_LAYOUT& GetRecordPanelLayout() {
  static RECORD_PANEL_LAYOUT layout;
  return layout;
}
