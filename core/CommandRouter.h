// Command routing of the main window: menu, toolbar and accelerator commands by their ids.
// The route table sends a command to the pane that owns it (source browser or CD window), the ids
// 5000-29999 go to the active job, and the rest to handlers that the view, the document, the main frame
// and the application register. A command without a handler is disabled. Plain C++; GUI thread only.
#pragma once

#include <functional>
#include <map>

#include "wintypes.h"

// Route table flags.
inline constexpr DWORD ROUTE_SOURCE = 0x10000;  // the source browser
inline constexpr DWORD ROUTE_CDWND = 0x20000;   // the CD window
inline constexpr DWORD ROUTE_FOCUS = 1;         // only when the keyboard focus is in that pane

struct CommandRouteEntry {
  int first;
  int last;
  DWORD flags;
};
// Rows searched in order; the first row containing the id decides. A row with first id -1 ends it.
extern const CommandRouteEntry CommandRouteTable[];

enum class RoutePane { None, Source, CD };

// Pane named by the route table for an id, given the pane holding the keyboard focus (None: neither).
RoutePane RouteCommand(UINT id, RoutePane focus);
// True when some row of the route table contains the id (even when it names no pane).
bool IsRoutedCommand(UINT id);

// The plug-in command range (plug-in jobs use 5000-7999).
inline constexpr UINT kFirstJobCommand = 5000;
inline constexpr UINT kLastJobCommand = 29999;
inline bool IsJobCommand(UINT id) { return id >= kFirstJobCommand && id <= kLastJobCommand; }

// The update request of one command (menu item, toolbar button or accelerator).
struct CCmdUI {
  UINT id = 0;
  bool fromMenu = false;  // the request comes from a popup about to open
  bool handled = false;   // some handler answered
  bool enabled = false;
  bool checked = false;
  bool textSet = false;
  bool removed = false;   // remove the item from its menu (menus only)
  CString text;

  void Enable(bool on = true) { enabled = on; handled = true; }
  void SetCheck(bool on = true) { checked = on; handled = true; }
  void SetText(const CString& t) { text = t; textSet = true; handled = true; }
  void Remove() { removed = true; handled = true; }
};

// A pane or job that takes commands. Both answer false when they do not handle the id.
// Notification codes a command arrives with: a menu or button (0), an accelerator (1), and the two that
// plug-in controls send (0x200, 0x400). The plug-in range takes all four; other commands the first two.
enum : UINT { CN_MENU = 0, CN_ACCELERATOR = 1, CN_PLUGIN_FOCUS = 0x200, CN_PLUGIN_CHANGE = 0x400 };

class ICommandTarget {
 public:
  virtual ~ICommandTarget() = default;
  virtual bool OnCommand(UINT id) = 0;
  virtual bool OnUpdateCommand(CCmdUI& ui) = 0;
  // A command with its notification code; targets that tell the codes apart override it.
  virtual bool OnCommandCode(UINT id, UINT code) {
    (void)code;
    return OnCommand(id);
  }
};

// Who registered a handler; earlier levels are asked first (the view, then the document, the frame, the app).
enum class CommandLevel { View = 0, Document = 1, Frame = 2, App = 3 };

class CommandRouter {
 public:
  using RunFn = std::function<void(UINT id)>;
  using UpdateFn = std::function<void(CCmdUI& ui)>;

  // Handler for the ids first..last at a level; an empty update enables the command. Replaces an earlier
  // handler of the same range and level.
  void SetHandler(CommandLevel level, UINT first, UINT last, RunFn run, UpdateFn update = {});
  void SetHandler(CommandLevel level, UINT id, RunFn run, UpdateFn update = {}) {
    SetHandler(level, id, id, std::move(run), std::move(update));
  }
  void RemoveHandler(CommandLevel level, UINT first, UINT last);

  // The panes (null while absent) and the pane with the keyboard focus.
  void SetPane(RoutePane pane, ICommandTarget* target);
  ICommandTarget* Pane(RoutePane pane) const;
  void SetFocusProvider(std::function<RoutePane()> focus) { focus_ = std::move(focus); }
  RoutePane FocusPane() const { return focus_ ? focus_() : RoutePane::None; }
  // The active job, which takes the ids 5000-29999 (null: none).
  void SetActiveJob(ICommandTarget* job) { job_ = job; }
  ICommandTarget* ActiveJob() const { return job_; }

  // Runs a command; false when nothing handled it (then it was disabled anyway). The active job gets the
  // plug-in range with its notification code; a code the range does not take runs nothing.
  bool Execute(UINT id, UINT code = CN_MENU);
  // The update request of a command: its state after the first handler that answered; unhandled = disabled.
  CCmdUI Update(UINT id, bool fromMenu = false);
  // Executes only when the update request enables the command (accelerators and toolbar buttons).
  bool ExecuteIfEnabled(UINT id, UINT code = CN_MENU);
  // The notification code of the command being executed (CN_MENU outside Execute), also while a pane runs it.
  UINT CurrentCode() const { return code_; }

  void Clear();

 private:
  struct Handler {
    RunFn run;
    UpdateFn update;
  };
  const Handler* Find(UINT id) const;
  bool Run(UINT id, UINT code);

  // key: (level, first) → (last, handler)
  std::map<std::pair<int, UINT>, std::pair<UINT, Handler>> handlers_;
  ICommandTarget* source_ = nullptr;
  ICommandTarget* cd_ = nullptr;
  ICommandTarget* job_ = nullptr;
  std::function<RoutePane()> focus_;
  UINT code_ = CN_MENU;
};

// The program's one router.
CommandRouter& GetCommandRouter();
