#include "MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include "CommandIcons.h"
#include "CommandRouter.h"
#include "RecentFilesMenu.h"
#include "ResStrings.h"

namespace {

using K = MenuDef::Kind;
constexpr MenuDef I(UINT id) { return {K::Item, id}; }
constexpr MenuDef P(UINT n) { return {K::Popup, n}; }
constexpr MenuDef S{K::Separator, 0};
constexpr MenuDef E{K::EndPopup, 0};

QString MenuText(UINT textId) { return QString::fromStdString(LoadResString(textId)); }

void AddItems(QMenu* menu, std::vector<MenuDef>::const_iterator& it, std::vector<MenuDef>::const_iterator end,
              const std::function<void(UINT)>& run, const std::function<CCmdUI(UINT)>& update);

QAction* AddItem(QMenu* menu, UINT id, UINT textId, const std::function<void(UINT)>& run) {
  // Qt shows the text after the tab as the shortcut text without binding it.
  QAction* action = menu->addAction(MenuText(textId));
  action->setObjectName(QString("cmd%1").arg(id));
  action->setData(id);
  action->setStatusTip(QString::fromStdString(CommandPrompt(id)));
  action->setToolTip(QString::fromStdString(CommandToolTip(id)));
  action->setIcon(CommandIcon(id));
  action->setEnabled(false);
  QObject::connect(action, &QAction::triggered, action, [run, id] { run(id); });
  return action;
}

QMenu* MakePopup(QWidget* parent, UINT number, std::vector<MenuDef>::const_iterator& it,
                 std::vector<MenuDef>::const_iterator end, const std::function<void(UINT)>& run,
                 const std::function<CCmdUI(UINT)>& update) {
  auto* popup = new QMenu(MenuText(kPopupTextBase + number), parent);
  popup->setObjectName(QString("popup%1").arg(number));
  popup->setToolTipsVisible(false);
  AddItems(popup, it, end, run, update);
  QObject::connect(popup, &QMenu::aboutToShow, popup, [popup, update] { UpdateMenuItems(popup, update); });
  return popup;
}

void AddItems(QMenu* menu, std::vector<MenuDef>::const_iterator& it, std::vector<MenuDef>::const_iterator end,
              const std::function<void(UINT)>& run, const std::function<CCmdUI(UINT)>& update) {
  while (it != end) {
    MenuDef def = *it++;
    switch (def.kind) {
      case K::EndPopup:
        return;
      case K::Separator:
        menu->addSeparator();
        break;
      case K::Popup:
        menu->addMenu(MakePopup(menu, def.id, it, end, run, update));
        break;
      case K::Item:
        AddItem(menu, def.id, kMenuTextBase + def.id, run);
        // The recent files' further places, shown as the list fills.
        if (def.id == kRecentFileFirstCommand) {
          for (UINT id = kRecentFileFirstCommand + 1; id <= kRecentFileLastCommand; ++id)
            AddItem(menu, id, kMenuTextBase + kRecentFileFirstCommand, run)->setVisible(false);
        }
        break;
    }
  }
}

}  // namespace

const std::vector<MenuDef>& MainMenuDefinition() {
  static const std::vector<MenuDef> menu = {
      P(1),  // File
      I(57600), I(57601), I(32921), I(57603), I(57604), S, I(33012), S, I(32807), S, I(57607), I(57609), S,
      I(57616), S, I(57665), E,
      P(2),  // Edit
      I(32818), I(32819), I(32895), S, I(57635), I(57634), I(57637), S, I(32805), S, I(57642), I(32901), S,
      I(57636), I(32957), E,
      P(3),  // View
      I(32896),
      P(4), I(32780), I(32781), I(32783), I(32782), I(32809), E,            // Source
      P(5), I(32918), I(32917), I(33007), I(32914), I(32912), E,            // Project
      S,
      P(6), I(32974), E,                                                    // Editor Toolbars
      S, I(59392), I(59393), E,
      P(7), I(32826), I(32827), E,                                          // Tracks
      P(8), I(32806), I(33006), I(32976), I(33005), E,                      // Options
      P(9), I(32778), I(32868), S, I(32808), I(32977), I(32978), E,         // Record
      P(10),                                                                // Help
      I(57670), I(57666), S, I(252), S, I(32892), I(57664), S,
      P(11), I(32994), I(32995), I(32996), I(32997), I(32998), S, I(32999), I(33000), I(33001), I(33002), I(33003), E,
      E,
  };
  return menu;
}

const std::vector<AccelDef>& MainAccelerators() {
  static const std::vector<AccelDef> accels = {
      {Qt::CTRL | Qt::Key_A, 57642},          {Qt::CTRL | Qt::Key_C, 57634},
      {Qt::CTRL | Qt::Key_D, 33007},          {Qt::CTRL | Qt::Key_E, 32917},
      {Qt::CTRL | Qt::Key_F, 57636},          {Qt::CTRL | Qt::Key_L, 32914},
      {Qt::CTRL | Qt::Key_N, 57600},          {Qt::CTRL | Qt::Key_O, 57601},
      {Qt::CTRL | Qt::Key_P, 57607},          {Qt::CTRL | Qt::Key_R, 32912},
      {Qt::CTRL | Qt::Key_S, 57603},          {Qt::CTRL | Qt::Key_T, 32918},
      {Qt::CTRL | Qt::Key_V, 57637},          {Qt::ALT | Qt::Key_Backspace, 57643},
      {QKeyCombination(Qt::Key_Delete), 32818}, {Qt::SHIFT | Qt::Key_Delete, 57635},
      {QKeyCombination(Qt::Key_F1), 57670},   {Qt::SHIFT | Qt::Key_F1, 57669},
      {QKeyCombination(Qt::Key_F2), 32981},   {Qt::CTRL | Qt::Key_F2, 32982},
      {QKeyCombination(Qt::Key_F3), 32957},   {Qt::ALT | Qt::Key_F3, 57636},
      {QKeyCombination(Qt::Key_F5), 32896},   {QKeyCombination(Qt::Key_F6), 57680},
      {Qt::SHIFT | Qt::Key_F6, 57681},        {QKeyCombination(Qt::Key_F7), 32895},
      {QKeyCombination(Qt::Key_Insert), 32819}, {Qt::CTRL | Qt::Key_Insert, 57634},
      {Qt::SHIFT | Qt::Key_Insert, 57637},    {Qt::ALT | Qt::Key_Return, 32805},
      {Qt::ALT | Qt::Key_Enter, 32805},       {QKeyCombination(Qt::Key_Tab), 32893},
      {Qt::CTRL | Qt::Key_W, 32921},          {Qt::CTRL | Qt::Key_X, 57635},
      {Qt::CTRL | Qt::Key_Z, 57643},
  };
  return accels;
}

void BuildMainMenu(QMenuBar* bar, const std::function<void(UINT)>& run, const std::function<CCmdUI(UINT)>& update) {
  const auto& def = MainMenuDefinition();
  auto it = def.begin();
  while (it != def.end()) {
    MenuDef d = *it++;
    if (d.kind == K::Popup) bar->addMenu(MakePopup(bar, d.id, it, def.end(), run, update));
  }
}

QMenu* BuildBarsMenu(QWidget* parent, const std::function<void(UINT)>& run,
                     const std::function<CCmdUI(UINT)>& update) {
  auto* menu = new QMenu(parent);
  menu->setObjectName("barsMenu");
  for (UINT id : {kToolbarCommand, kStatusBarCommand}) {
    QAction* action = menu->addAction(MenuText(kMenuTextBase + id));
    action->setObjectName(QString("cmd%1").arg(id));
    action->setData(id);
    action->setStatusTip(QString::fromStdString(CommandPrompt(id)));
    action->setCheckable(true);
    QObject::connect(action, &QAction::triggered, action, [run, id] { run(id); });
  }
  UpdateMenuItems(menu, update);
  return menu;
}

void UpdateMenuItems(QMenu* menu, const std::function<CCmdUI(UINT)>& update) {
  QAction* lastSeparator = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      lastSeparator = action;
      continue;
    }
    if (action->menu()) continue;
    UINT id = action->data().toUInt();
    CCmdUI ui = update(id);
    action->setVisible(!ui.removed);
    action->setEnabled(ui.enabled);
    action->setCheckable(ui.checked || action->isCheckable());
    action->setChecked(ui.checked);
    if (ui.textSet) action->setText(QString::fromStdString(ui.text));
    if (id == 33003 && lastSeparator) {
      // Without any item of the second group of links, its separator goes too.
      bool second = false;
      for (UINT n = 32999; n <= 33003; ++n)
        for (QAction* a : menu->actions())
          if (a->data().toUInt() == n && a->isVisible()) second = true;
      lastSeparator->setVisible(second);
    }
  }
}

void BindAccelerators(QWidget* window, const std::function<void(UINT)>& fire) {
  for (const AccelDef& accel : MainAccelerators()) {
    auto* shortcut = new QShortcut(QKeySequence(accel.key), window);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setObjectName(QString("accel%1").arg(accel.id));
    UINT id = accel.id;
    QObject::connect(shortcut, &QShortcut::activated, window, [fire, id] { fire(id); });
  }
}

CString CommandPrompt(UINT id) {
  CString text = LoadResString(id);
  size_t lf = text.find('\n');
  return lf == CString::npos ? text : text.substr(0, lf);
}

CString CommandToolTip(UINT id) {
  CString text = LoadResString(id);
  size_t lf = text.find('\n');
  return lf == CString::npos ? CString() : text.substr(lf + 1);
}
