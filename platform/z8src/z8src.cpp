#include "z8src.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QToolBar>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

std::function<int(int, int)> g_notify;
QPointer<QWidget> g_middle;
std::function<void(UINT)> g_run;
std::function<bool(UINT)> g_enabled;

COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

struct ToolItem;

struct ToolBar {
  QPointer<QWidget> view;
  QPointer<QToolBar> bar;
  DWORD barState = 0;
  std::vector<std::unique_ptr<ToolItem>> items;
};

struct ToolItem {
  ToolBar* owner = nullptr;
  ToolItem* group = nullptr;
  UINT id = 0;
  DWORD state = 0;
  QPointer<QAction> action;  // null for the group item
};

std::map<QWidget*, std::unique_ptr<ToolBar>>& Bars() {
  static std::map<QWidget*, std::unique_ptr<ToolBar>> bars;
  return bars;
}

QIcon IconFrom(const QImage* bitmap, int x, int size) {
  if (!bitmap || bitmap->isNull() || x < 0 || x >= bitmap->width()) return {};
  return QIcon(QPixmap::fromImage(bitmap->copy(x, 0, size, std::min(size, bitmap->height()))));
}

void ApplyGroupVisibility(ToolBar* tb) {
  if (!tb->bar) return;
  bool hidden = false;
  for (auto& item : tb->items)
    if (!item->group && (item->state & TBS_HIDDEN)) hidden = true;
  tb->bar->setVisible(!hidden);
}

}  // namespace

COLORREF Z30_GetSysColor(int index) {
  QPalette pal = qApp ? QApplication::palette() : QPalette();
  switch (index) {
    case Z30_COLOR_WINDOWFRAME: return 0;  // the desktop draws frames: no colour of its own
    case Z30_COLOR_BTNFACE: return FromQColor(pal.color(QPalette::Button));
    case Z30_COLOR_BTNSHADOW: return FromQColor(pal.color(QPalette::Dark));
    case Z30_COLOR_BTNHIGHLIGHT: return FromQColor(pal.color(QPalette::Light));
    case 5: return FromQColor(pal.color(QPalette::Base));
    case 8: return FromQColor(pal.color(QPalette::Text));
    case 13: return FromQColor(pal.color(QPalette::Highlight));
    case 14: return FromQColor(pal.color(QPalette::HighlightedText));
    case 18: return FromQColor(pal.color(QPalette::ButtonText));
    // Caption strips: active and inactive background, active and inactive text.
    case 2: return FromQColor(pal.color(QPalette::Active, QPalette::Highlight));
    case 3: return FromQColor(pal.color(QPalette::Mid));
    case 9: return FromQColor(pal.color(QPalette::Active, QPalette::HighlightedText));
    case 19: return FromQColor(pal.color(QPalette::Light));
    default: return 0;
  }
}

int Z30_Notify(int code, int arg) { return g_notify ? g_notify(code, arg) : 1; }
void Z30_SetNotifyHandler(std::function<int(int, int)> handler) { g_notify = std::move(handler); }
void Z30_ActivateApp(WPARAM, LPARAM) {}
int Z30_NcActivate(BOOL) { return 0; }
void Z30_NcPaint(QWidget*) {}
void Z30_RegisterMiddleWindow(QWidget* window) { g_middle = window; }
void Z30_UpdateMiddleWindow() {
  if (g_middle) g_middle->update();
}
QWidget* Z30_GetMiddleWindow() { return g_middle.data(); }

void TB_SetCommandHandlers(std::function<void(UINT)> run, std::function<bool(UINT)> enabled) {
  g_run = std::move(run);
  g_enabled = std::move(enabled);
}

void TB_Init(QWidget* view) {
  if (view && !Bars().count(view)) Bars()[view] = std::make_unique<ToolBar>();
}

HTOOLBAR TB_Create(QWidget* view, DWORD barState) {
  if (!view) return nullptr;
  TB_Init(view);
  ToolBar* tb = Bars()[view].get();
  if (tb->bar) return tb;
  tb->view = view;
  tb->barState = barState;
  auto* main = qobject_cast<QMainWindow*>(view->window());
  tb->bar = new QToolBar(main ? static_cast<QWidget*>(main) : view);
  tb->bar->setObjectName("MainEditorToolbar");
  tb->bar->setMovable(false);
  tb->bar->setIconSize(QSize(24, 24));
  if (main) main->addToolBar(Qt::TopToolBarArea, tb->bar);
  return tb;
}

HTBITEM TB_AddItem(HTOOLBAR toolbar, HTBITEM group, UINT commandId, QWidget* /*mainWnd*/, DWORD state,
                   const char* text, const QImage* largeBitmap, int largeX, int /*reserved*/,
                   const QImage* /*smallBitmap*/, int /*smallX*/, int size) {
  auto* tb = static_cast<ToolBar*>(toolbar);
  if (!tb || !tb->bar) return nullptr;
  auto item = std::make_unique<ToolItem>();
  item->owner = tb;
  item->group = static_cast<ToolItem*>(group);
  item->id = commandId;
  item->state = state;
  if (group) {
    if (commandId == 0) {
      item->action = tb->bar->addSeparator();
    } else {
      QString full = QString::fromUtf8(text ? text : "");
      QString tip = full.section('\n', 1);
      item->action = tb->bar->addAction(IconFrom(largeBitmap, largeX, size), tip.isEmpty() ? full : tip);
      item->action->setToolTip(tip);
      item->action->setStatusTip(full.section('\n', 0, 0));
      item->action->setObjectName(QString("tb%1").arg(commandId));
      QObject::connect(item->action, &QAction::triggered, [commandId] {
        if (g_run) g_run(commandId);
      });
    }
  }
  if (!group) {
    const QString full = QString::fromUtf8(text ? text : "");
    const QString name = full.section('\n', 1);
    tb->bar->setWindowTitle(name.isEmpty() ? full : name);
  }
  HTBITEM handle = item.get();
  tb->items.push_back(std::move(item));
  if (!group) ApplyGroupVisibility(tb);
  return handle;
}

void TB_SetItemIcon(HTBITEM item, const QIcon& icon) {
  auto* ti = static_cast<ToolItem*>(item);
  if (ti && ti->action) ti->action->setIcon(icon);
}

void TB_Size(QWidget* view, int) {
  auto it = Bars().find(view);
  if (it != Bars().end() && it->second->bar) it->second->bar->updateGeometry();
}

void TB_ShowItem(HTOOLBAR toolbar, HTBITEM item, BOOL show) {
  auto* tb = static_cast<ToolBar*>(toolbar);
  auto* ti = static_cast<ToolItem*>(item);
  if (!tb || !ti) return;
  if (show) ti->state &= ~TBS_HIDDEN;
  else ti->state |= TBS_HIDDEN;
  if (ti->action) ti->action->setVisible(show);
  ApplyGroupVisibility(tb);
}

DWORD TB_GetStatus(HTBITEM item) { return item ? static_cast<ToolItem*>(item)->state : 0; }

DWORD TB_GetBarStatus(QWidget* view) {
  auto it = Bars().find(view);
  return it == Bars().end() ? 0 : it->second->barState;
}

void TB_DelItem(HTOOLBAR toolbar, HTBITEM item) {
  auto* tb = static_cast<ToolBar*>(toolbar);
  if (!tb || !item) return;
  for (auto it = tb->items.begin(); it != tb->items.end(); ++it) {
    if (it->get() != item) continue;
    // Deleting a group deletes its buttons too.
    std::vector<ToolItem*> doomed{it->get()};
    for (auto& other : tb->items)
      if (other->group == item) doomed.push_back(other.get());
    for (ToolItem* d : doomed) {
      if (d->action) {
        if (tb->bar) tb->bar->removeAction(d->action);
        delete d->action.data();
      }
    }
    std::erase_if(tb->items, [&](const std::unique_ptr<ToolItem>& p) {
      return std::find(doomed.begin(), doomed.end(), p.get()) != doomed.end();
    });
    return;
  }
}

void TB_Release(QWidget* view) {
  auto it = Bars().find(view);
  if (it == Bars().end()) return;
  if (it->second->bar) delete it->second->bar.data();
  Bars().erase(it);
}

void TB_Update(HTOOLBAR toolbar) {
  auto update = [](ToolBar* tb) {
    for (auto& item : tb->items)
      if (item->action && item->id != 0) item->action->setEnabled(g_enabled ? g_enabled(item->id) : true);
  };
  if (toolbar) {
    update(static_cast<ToolBar*>(toolbar));
    return;
  }
  for (auto& [view, tb] : Bars()) update(tb.get());
}

namespace {
const void* g_hostInfo = nullptr;
}  // namespace

int Z30_Message(int code, const void* data) {
  if (code != Z30_MSG_HOSTINFO || !data) return 0;
  g_hostInfo = data;
  return 1;
}

const void* Z30_GetHostInfo() { return g_hostInfo; }

QWidget* TB_GetWidget(HTOOLBAR toolbar) {
  auto* tb = static_cast<ToolBar*>(toolbar);
  return tb ? tb->bar.data() : nullptr;
}
