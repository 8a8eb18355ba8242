// Merges the active job's popup into the main menu bar: before the last two top-level menus, with an
// item of the job's own in the third menu. It removes only what it inserted itself.
#pragma once

#include <QPointer>

#include "wintypes.h"

class CCDJob;
class QAction;
class QMenu;
class QMenuBar;

class JobMenuMerge {
 public:
  // Removes the last job's popup and item; with a job that gives a popup, inserts the new ones.
  void Merge(QMenuBar* bar, CCDJob* job);
  // The inserted popup's action (null: none inserted).
  QAction* InsertedPopup() const { return popup_; }
  QAction* InsertedItem() const { return item_; }

 private:
  QPointer<QMenuBar> bar_;
  QPointer<QAction> popup_;
  QPointer<QAction> item_;
  QPointer<QMenu> itemMenu_;
};
