// The main menu and accelerator table of the main window. Every item carries its command id; its text
// comes from the string table (kMenuTextBase + id), its status prompt and tool tip from the string of the
// command id ("prompt\ntool tip"). Accelerators are bound apart from the shortcut text that menu items
// show after their tab.
#pragma once

#include <QKeyCombination>
#include <functional>
#include <vector>

#include "wintypes.h"

class QMenuBar;
class QMenu;
class QWidget;
struct CCmdUI;

// Menu item text ids: kMenuTextBase + command id; popup titles: kPopupTextBase + popup number.
inline constexpr UINT kMenuTextBase = 5000000;
inline constexpr UINT kPopupTextBase = 5100000;

struct MenuDef {
  enum Kind { Item, Separator, Popup, EndPopup } kind;
  UINT id;  // command id of an item; popup number of a popup
};
// The menu in order: popups open with Popup and close with EndPopup.
const std::vector<MenuDef>& MainMenuDefinition();

struct AccelDef {
  QKeyCombination key;
  UINT id;
};
const std::vector<AccelDef>& MainAccelerators();

// Fills the menu bar from the definition. Each action has the object name "cmd<id>" and the command id
// as data; run(id) is called when it is chosen; update(ui) answers each item's update request when its
// popup is about to show.
void BuildMainMenu(QMenuBar* bar, const std::function<void(UINT)>& run,
                   const std::function<CCmdUI(UINT)>& update);
// View → Toolbar and View → Status Bar.
inline constexpr UINT kToolbarCommand = 59392;
inline constexpr UINT kPreferencesCommand = 32806;
inline constexpr UINT kStatusBarCommand = 59393;
// The bars' context menu (toolbar and status bar): the View menu's two bar items, each checked as it shows.
QMenu* BuildBarsMenu(QWidget* parent, const std::function<void(UINT)>& run,
                     const std::function<CCmdUI(UINT)>& update);
// Applies update requests to the items of one popup (what the popup shows when it opens).
void UpdateMenuItems(QMenu* menu, const std::function<CCmdUI(UINT)>& update);
// Binds the accelerators to the window; fire(id) runs the command.
void BindAccelerators(QWidget* window, const std::function<void(UINT)>& fire);
// Prompt (first line) and tool tip (after the first line feed) of a command's string.
CString CommandPrompt(UINT id);
CString CommandToolTip(UINT id);
