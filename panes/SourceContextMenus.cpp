#include "SourceContextMenus.h"

#include "CSourceBrowserWnd.h"
#include "SourceTextIds.h"
#include "SrcNode.h"

std::vector<SourceMenuEntry> SourceContextMenuEntries(int menuKind) {
  switch (menuKind) {
    case SRC_MENU_FILE:
      return {{IDC_SRC_VIEW, IDS_SRCWND_MENU_VIEW}, {IDC_SRC_INSERT, IDS_SRCWND_MENU_COPY}, {0, 0},
              {IDC_SRC_EDIT_TITLES, IDS_SRCWND_MENU_TITLES}};
    case SRC_MENU_DIR: return {{IDC_SRC_OPEN, IDS_SRCWND_MENU_OPEN}, {IDC_SRC_INSERT, IDS_SRCWND_MENU_COPY}};
    case SRC_MENU_TRACK:
      return {{IDC_SRC_VIEW, IDS_SRCWND_MENU_PLAY},
              {IDC_SRC_INSERT, IDS_SRCWND_MENU_COPY},
              {0, 0},
              {IDC_SRC_EDIT_TITLES, IDS_SRCWND_MENU_TITLES},
              {IDC_SRC_CDDB_SEARCH, IDS_SRCWND_MENU_CDDB_SEARCH},
              {IDC_SRC_CDDB_INFO, IDS_SRCWND_MENU_CDDB_INFO},
              {IDC_SRC_CDDB_SETTINGS, IDS_SRCWND_MENU_CDDB_SETTINGS}};
    default: return {};
  }
}
