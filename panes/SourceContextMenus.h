// The source browser's context menus: which commands each kind of row offers, with their texts.
#pragma once

#include <vector>

#include "wintypes.h"

struct SourceMenuEntry {
  UINT command = 0;  // 0: a separator
  UINT text = 0;
};

// The entries of the menu kind (SRC_MENU_FILE, SRC_MENU_DIR, SRC_MENU_TRACK); empty for any other.
std::vector<SourceMenuEntry> SourceContextMenuEntries(int menuKind);
