#include "JobMenuMerge.h"

#include <QMenu>
#include <QMenuBar>

#include "CDJob.h"
#include "CommandRouter.h"

void JobMenuMerge::Merge(QMenuBar* bar, CCDJob* job) {
  if (bar_ && popup_) bar_->removeAction(popup_);
  if (itemMenu_ && item_) itemMenu_->removeAction(item_);
  delete item_.data();
  popup_ = nullptr;
  item_ = nullptr;
  itemMenu_ = nullptr;
  bar_ = bar;
  if (!bar || !job) return;
  LPARAM out = 0;
  if (!job->GetMenu(0, &out, 0) || !out) return;
  const auto* menu = reinterpret_cast<const JOB_MENU*>(out);
  auto* popup = static_cast<QMenu*>(menu->popup);
  if (!popup) return;
  popup->setTitle(QString::fromUtf8(menu->title ? menu->title : ""));
  const QList<QAction*> top = bar->actions();
  QAction* before = top.size() >= 2 ? top[top.size() - 2] : nullptr;
  popup_ = before ? bar->insertMenu(before, popup) : bar->addMenu(popup);
  if (menu->command && top.size() > 2 && top[2]->menu()) {
    itemMenu_ = top[2]->menu();
    item_ = itemMenu_->addAction(QString::fromUtf8(menu->itemText ? menu->itemText : ""));
    item_->setObjectName(QString("cmd%1").arg(menu->command));
    item_->setData(menu->command);  // the View menu asks the command's state by it
    const UINT command = menu->command;
    QObject::connect(item_, &QAction::triggered, [command] { GetCommandRouter().Execute(command); });
  }
}
