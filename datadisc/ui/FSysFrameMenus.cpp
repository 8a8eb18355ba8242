// The editor's commands outside the editor: the job's popup in the main menu, update requests the view
// passes through the job, the job's item in the track list's context menu, and the editor toolbar.
#include <QAction>
#include "QtText.h"
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

#include "AppSettings.h"
#include "AutorunTextIds.h"
#include "CCDJobFSys.h"
#include "CWndFSysFrame.h"
#include "CommandRouter.h"
#include "EditorTextIds.h"
#include "FSysTextIds.h"
#include "ResStrings.h"

namespace {


// Offers the editor's commands in the job's popup, the track list's context menu and the toolbar.
// The popup and the toolbar are built from tables of such pairs, leaving out rows that don't suit
// an owned job or the project type. Each of their actions carries its id in its object name, as
// "cmd" plus the number; clicks pass the id to OnCommand, and state updates read it back from the
// name. The popup asks for states whenever it opens, while the toolbar depends on calls to
// UpdateToolbar.
struct CommandText {
  UINT id;    // 0: a separator
  UINT text;
};

// The "ISO" popup, before the items an owner or the project type takes away.
constexpr CommandText kJobMenu[] = {
    {IDC_FS_FS_PROPERTIES, IDS_ED_MENU_FS_PROPERTIES}, {0, 0},
    {IDC_FS_IMPORT_SESSION, IDS_ED_MENU_IMPORT_SESSION}, {IDC_FS_CHECK, IDS_ED_MENU_CHECK},
    {IDC_FS_VERIFY, IDS_ED_MENU_VERIFY}, {0, 0},
    {IDC_FS_EDIT_PLACEMENT, IDS_ED_MENU_PLACEMENT}, {IDC_FS_PLACE_START, IDS_ED_MENU_PLACE_START},
    {IDC_FS_PLACE_END, IDS_ED_MENU_PLACE_END}, {IDC_FS_MOVE_UP, IDS_ED_MENU_MOVE_UP},
    {IDC_FS_MOVE_DOWN, IDS_ED_MENU_MOVE_DOWN}, {0, 0},
    {IDC_FS_PREVIEW, IDS_ED_MENU_PREVIEW}, {0, 0},
    {IDC_FS_BOOT, IDS_ED_MENU_BOOT}, {IDC_FS_LAYERLAP, IDS_ED_MENU_LAYERLAP}, {0, 0},
    {IDC_FS_VIEW_JOLIET, IDS_ED_MENU_VIEW_JOLIET}, {IDC_FS_TOOLBAR, IDS_ED_MENU_TOOLBAR},
};

// The toolbar's buttons in order.
constexpr CommandText kToolbar[] = {
    {IDC_FS_FS_PROPERTIES, IDS_ED_MENU_FS_PROPERTIES}, {0, 0},
    {IDC_FS_IMPORT_SESSION, IDS_ED_MENU_IMPORT_SESSION}, {IDC_FS_CHECK, IDS_ED_MENU_CHECK},
    {IDC_FS_VERIFY, IDS_ED_MENU_VERIFY}, {0, 0},
    {IDC_FS_EDIT_PLACEMENT, IDS_ED_MENU_PLACEMENT}, {IDC_FS_MOVE_UP, IDS_ED_MENU_MOVE_UP},
    {IDC_FS_MOVE_DOWN, IDS_ED_MENU_MOVE_DOWN}, {IDC_FS_PLACE_START, IDS_ED_MENU_PLACE_START},
    {IDC_FS_PLACE_END, IDS_ED_MENU_PLACE_END}, {0, 0},
    {IDC_FS_PREVIEW, IDS_ED_MENU_PREVIEW}, {0, 0},
    {IDC_FS_BOOT, IDS_ED_MENU_BOOT},
};

// The freedesktop icon of each toolbar button.
const char* ToolbarIconName(UINT id) {
  // If the desktop theme lacks an icon, the button gets none and Qt shows its text instead.
  switch (id) {
    case IDC_FS_FS_PROPERTIES: return "document-properties";
    case IDC_FS_IMPORT_SESSION: return "document-import";
    case IDC_FS_CHECK: return "tools-check-spelling";
    case IDC_FS_VERIFY: return "checkmark";
    case IDC_FS_EDIT_PLACEMENT: return "view-sort";
    case IDC_FS_MOVE_UP: return "go-up";
    case IDC_FS_MOVE_DOWN: return "go-down";
    case IDC_FS_PLACE_START: return "go-top";
    case IDC_FS_PLACE_END: return "go-bottom";
    case IDC_FS_PREVIEW: return "document-preview";
    case IDC_FS_BOOT: return "system-reboot";
    default: return "";
  }
}

// These are the four ids that IsCommandEnabled allows in placement mode only, so the two lists
// must stay in step.
bool IsPlacementButton(UINT id) {
  return id == IDC_FS_PLACE_START || id == IDC_FS_PLACE_END || id == IDC_FS_MOVE_UP || id == IDC_FS_MOVE_DOWN;
}

// Commands whose state the job answers for the view; the others are left to their own handlers.
bool IsEditorCommand(UINT id) {
  // A new editor command belongs here as well as in IsCommandEnabled. Without it UpdateCommand
  // returns false and leaves the state it was given unchanged.
  switch (id) {
    case IDC_FS_NEW_FOLDER: case IDC_FS_RENAME_FOLDER: case IDC_FS_FOLDER_PROPERTIES: case IDC_FS_FILE_PROPERTIES:
    case IDC_FS_RENAME_FILE: case IDC_FS_FILTERS: case IDC_FS_PROPERTIES: case IDC_FS_DELETE_FOLDER:
    case IDC_FS_DELETE_FILES: case IDC_FS_FS_PROPERTIES: case IDC_FS_EDIT_PLACEMENT: case IDC_FS_IMPORT_SESSION:
    case IDC_FS_DELETE: case IDC_FS_INSERT: case IDC_FS_PLACE_START: case IDC_FS_PLACE_END: case IDC_FS_MOVE_UP:
    case IDC_FS_MOVE_DOWN: case IDC_FS_CHECK: case IDC_FS_PREVIEW: case IDC_FS_VERIFY: case IDC_FS_TOOLBAR:
    case IDC_FS_INVERT_SELECTION: case IDC_FS_BOOT: case IDC_FS_LAYERLAP: case IDC_FS_COPY: case IDC_FS_CUT:
    case IDC_FS_PASTE: case IDC_FS_SELECT_ALL: case IDC_FS_FIND: case IDC_FS_FIND_NEXT: case IDC_FS_VIEW_JOLIET:
    case IDC_FS_SET_AUTORUN: case IDC_FS_SET_ICON: case IDC_FS_SET_VERB: case IDC_FS_RENAME:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Each call deletes the popup made before, so a pointer from an earlier call must not be used
// again. The result is a QMenu owned by the frame.
void* CWndFSysFrame::JobMenu() {
  delete jobMenu_.data();
  auto* menu = new QMenu(this);
  menu->setObjectName("jobMenu");
  jobMenu_ = menu;
  const bool owned = GetFSOwnerJob() != nullptr;
  bool lastWasSeparator = true;  // no separator first
  for (const CommandText& c : kJobMenu) {
    if (c.id == 0) {
      // Merges separators around left-out rows. In an owned job, import, check and verify are
      // skipped after the first separator, so the next one finds lastWasSeparator still true and
      // isn't added.
      if (!lastWasSeparator) menu->addSeparator();
      lastWasSeparator = true;
      continue;
    }
    if (owned && (c.id == IDC_FS_IMPORT_SESSION || c.id == IDC_FS_CHECK || c.id == IDC_FS_VERIFY ||
                  c.id == IDC_FS_BOOT || c.id == IDC_FS_LAYERLAP || c.id == IDC_FS_PREVIEW))
      continue;
    if (job_.m_wTypeCode == 22 && c.id == IDC_FS_PREVIEW) continue;
    QAction* action = menu->addAction(Res(c.text));
    action->setObjectName(QString("cmd%1").arg(c.id));
    action->setCheckable(c.id == IDC_FS_EDIT_PLACEMENT || c.id == IDC_FS_TOOLBAR || c.id == IDC_FS_VIEW_JOLIET);
    const UINT id = c.id;
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    lastWasSeparator = false;
  }
  if (!menu->actions().isEmpty() && menu->actions().last()->isSeparator()) menu->removeAction(menu->actions().last());
  // States are asked each time the popup opens.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      CCmdUI ui;
      // Skips the three letters of "cmd"; an action named differently would not give its id back.
      ui.id = action->objectName().mid(3).toUInt();
      ui.fromMenu = true;
      UpdateCommand(ui);
      action->setEnabled(ui.enabled);
      // Qt flips the mark by itself on a click, even if the command was then refused, so it is set
      // from the real state here. setChecked() doesn't emit triggered, so no command runs.
      if (action->isCheckable()) action->setChecked(ui.checked);
    }
  });
  return menu;
}

// False means the id isn't one of the editor's and ui was not touched. For the three switchable
// commands the check mark is set along with the enabled state.
bool CWndFSysFrame::UpdateCommand(CCmdUI& ui) {
  if (!IsEditorCommand(ui.id)) return false;
  ui.Enable(IsCommandEnabled(ui.id));
  if (ui.id == IDC_FS_EDIT_PLACEMENT) ui.SetCheck(placement_);
  if (ui.id == IDC_FS_TOOLBAR) ui.SetCheck(toolbar_ != nullptr);
  if (ui.id == IDC_FS_VIEW_JOLIET) ui.SetCheck(job_.m_bJolietView != 0);
  return true;
}

// menu must really point to a QMenu, as the cast can't check it. No click handler is connected
// here; the id is stored as the action's data for whoever runs the menu.
void CWndFSysFrame::AddContextItem(void* menu, UINT id) {
  auto* m = static_cast<QMenu*>(menu);
  m->addSeparator();
  QAction* action = m->addAction(Res(IDS_FS_BOOT_PROPERTIES));
  action->setData(uint(id));
  CCmdUI ui;
  ui.id = id;
  // The state is asked through the job, not from IsCommandEnabled. ui lives on the stack, so it
  // has to be filled in before this call returns.
  job_.DoContextCommand(0, id, 1, reinterpret_cast<LPARAM>(&ui));
  action->setEnabled(ui.enabled);
}

void CWndFSysFrame::CreateToolbar() {
  if (toolbar_ || isHidden()) return;  // shown by the job, though the main window may not show yet
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName("editorToolbar");
  const bool owned = job_.m_pFSOwner != nullptr;
  bool lastWasSeparator = true;
  for (const CommandText& c : kToolbar) {
    if (c.id == 0) {
      if (!lastWasSeparator) toolbar_->addSeparator();
      lastWasSeparator = true;
      continue;
    }
    if (c.id == IDC_FS_PREVIEW && job_.m_wTypeCode == 22) continue;
    // Asked only while the toolbar is built: if the answer changes later, the button appears or
    // goes when the toolbar is next created.
    if (c.id == IDC_FS_IMPORT_SESSION && !job_.CanImportSession()) continue;
    if (owned && (c.id == IDC_FS_IMPORT_SESSION || c.id == IDC_FS_CHECK || c.id == IDC_FS_PREVIEW ||
                  c.id == IDC_FS_VERIFY))
      continue;
    // Menu texts may carry a shortcut after a tab and an & before the access key: "&Check\tF5"
    // becomes "Check".
    QString text = Res(c.text).section('\t', 0, 0);
    text.remove('&');
    QAction* action = toolbar_->addAction(QIcon::fromTheme(ToolbarIconName(c.id)), text);
    action->setObjectName(QString("cmd%1").arg(c.id));
    action->setToolTip(text);
    const UINT id = c.id;
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    lastWasSeparator = false;
  }
  // Requires the frame's layout to be a QVBoxLayout; position 0 puts the toolbar above the views.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, toolbar_);
  // Needed at once, since new buttons start visible and enabled, including the placement ones.
  UpdateToolbar();
}

void CWndFSysFrame::RemoveToolbar() {
  delete toolbar_;
  // The pointer must be cleared, because a null toolbar_ is how the other methods know there is no
  // toolbar.
  toolbar_ = nullptr;
}

void CWndFSysFrame::UpdateToolbar() {
  if (!toolbar_) return;
  for (QAction* action : toolbar_->actions()) {
    if (action->isSeparator()) continue;
    const UINT id = action->objectName().mid(3).toUInt();
    // Outside placement mode these buttons are hidden altogether, while other buttons stay visible
    // and are merely greyed out.
    if (IsPlacementButton(id)) action->setVisible(placement_);
    action->setEnabled(IsCommandEnabled(id));
  }
}
