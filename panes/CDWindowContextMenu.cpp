// The track list's context menu.
#include <QMenu>

#include "CCDWindow.h"
#include "CTrackListCtrl.h"
#include "MainMenu.h"
#include "PaneTextIds.h"
#include "ResStrings.h"
#include "TessaroDoc.h"
#include "TextFormat.h"

// Builds the menu for one row of the track list. A row without a track record gets the disc
// properties command alone; a track row gets the window's own commands, then whatever its job
// adds. The window's commands are enabled or greyed once, while the menu is built, and run through
// OnCommand. A row outside the list gives null, so callers must check.
QMenu* CCDWindow::BuildContextMenu(int row, QWidget* parent) {
  if (row < 0 || size_t(row) >= rows_.size()) return nullptr;
  auto* menu = new QMenu(parent);
  const TrackRow& hit = rows_[size_t(row)];
  auto addCommand = [this, menu](UINT id, const QString& text) {
    QAction* action = menu->addAction(text);
    CCmdUI ui;
    ui.id = id;
    OnUpdateCommand(ui);
    action->setEnabled(ui.enabled);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  };
  if (!hit.record) {
    CTessaroDoc* doc = CTessaroDoc::GetDoc();
    const CString type = doc && doc->m_pProjectType ? CString(doc->m_pProjectType->szDisplayName) : CString();
    addCommand(IDC_DISC_PROPERTIES, QString::fromStdString(FormatPercentS(LoadResString(IDS_TYPE_PROPERTIES), {type})));
    return menu;
  }
  addCommand(IDC_EDITOR_ITEM, QString::fromStdString(LoadResString(kMenuTextBase + IDC_EDITOR)));
  for (UINT id : {UINT(IDC_PROPERTIES), UINT(IDC_DELETE), UINT(IDC_MOVE_UP), UINT(IDC_MOVE_DOWN)})
    addCommand(id, QString::fromStdString(LoadResString(kMenuTextBase + id)));
  // Copied out because hit refers into rows_, which may be refilled before an item is chosen.
  CCDJob* job = hit.job;
  const int track = hit.trackInJob;
  menu->addSeparator();
  job->QueryContextMenu(track, reinterpret_cast<LPARAM>(menu), kFirstJobContextCommand, kLastJobContextCommand, 1, 0);
  // The job's items carry their command id as data.
  connect(menu, &QMenu::triggered, this, [job, track](QAction* action) {
    const UINT id = action->data().toUInt();
    // The window's own items arrive here too; they carry no data and read as 0.
    if (id >= kFirstJobContextCommand && id <= kLastJobContextCommand) job->DoContextCommand(track, id, 0, 0);
  });
  return menu;
}
