/*
 * Decides who runs or updates a command. Execute filters the notification code and records it,
 * then Run asks the pane that the route table names, next the active job for plug-in ids, and last
 * the registered handlers. Update asks in the same order but does not apply Run's rule about
 * accelerators and focus. The panes and the job are held as plain pointers that the router does
 * not own, so they must be reset before their objects go away.
 */
#include "CommandRouter.h"

const CommandRouteEntry CommandRouteTable[] = {
    {32933, 32952, ROUTE_CDWND},                // job context items of the CD window
    {32826, 32827, ROUTE_CDWND},                // Move Up, Move Down
    {57636, 57636, ROUTE_SOURCE | ROUTE_CDWND | ROUTE_FOCUS},  // Find
    {32957, 32957, ROUTE_SOURCE | ROUTE_CDWND | ROUTE_FOCUS},  // Find Next
    {32961, 32963, ROUTE_CDWND},                // Set as Autorun, Icon, Verb
    {32969, 32973, ROUTE_SOURCE},               // source items: Play … Open
    {32974, 32974, ROUTE_CDWND},                // editor toolbars in the CD window
    {32984, 32986, ROUTE_SOURCE},               // CD database commands
    {32979, 32982, ROUTE_CDWND},                // Disc Properties, F2, Ctrl+F2
    {-1, -1, 0},
};

RoutePane RouteCommand(UINT id, RoutePane focus) {
  for (const CommandRouteEntry* row = CommandRouteTable; row->first != -1; ++row) {
    if (static_cast<long>(id) < row->first || static_cast<long>(id) > row->last) continue;
    if (!(row->flags & ROUTE_FOCUS)) return (row->flags & ROUTE_SOURCE) ? RoutePane::Source : RoutePane::CD;
    // Find (57636) names both panes, so the focus picks one. With the focus in neither, the row
    // still ends the search and the id goes on to the handlers.
    if ((row->flags & ROUTE_SOURCE) && focus == RoutePane::Source) return RoutePane::Source;
    if ((row->flags & ROUTE_CDWND) && focus == RoutePane::CD) return RoutePane::CD;
    return RoutePane::None;
  }
  return RoutePane::None;
}

bool IsRoutedCommand(UINT id) {
  for (const CommandRouteEntry* row = CommandRouteTable; row->first != -1; ++row)
    if (static_cast<long>(id) >= row->first && static_cast<long>(id) <= row->last) return true;
  return false;
}

void CommandRouter::SetHandler(CommandLevel level, UINT first, UINT last, RunFn run, UpdateFn update) {
  // The key holds only the level and the first id, so a later range with the same first id
  // replaces the earlier one whatever its end.
  handlers_[{static_cast<int>(level), first}] = {last, Handler{std::move(run), std::move(update)}};
}

void CommandRouter::RemoveHandler(CommandLevel level, UINT first, UINT /*last*/) {
  handlers_.erase({static_cast<int>(level), first});
}

void CommandRouter::SetPane(RoutePane pane, ICommandTarget* target) {
  if (pane == RoutePane::Source) source_ = target;
  if (pane == RoutePane::CD) cd_ = target;
}

ICommandTarget* CommandRouter::Pane(RoutePane pane) const {
  return pane == RoutePane::Source ? source_ : pane == RoutePane::CD ? cd_ : nullptr;
}

const CommandRouter::Handler* CommandRouter::Find(UINT id) const {
  // Levels in order; inside a level the range with the highest first id not above the id.
  for (int level = 0; level <= static_cast<int>(CommandLevel::App); ++level) {
    // upper_bound gives the first key past (level, id), so stepping back meets ranges with falling
    // first ids. With 100..200 and 150..160 at one level, id 155 takes the second range, while id
    // 180 lies past its end and falls back to the first.
    auto it = handlers_.upper_bound({level, id});
    while (it != handlers_.begin()) {
      --it;
      if (it->first.first != level) break;
      if (id >= it->first.second && id <= it->second.first) return &it->second.second;
    }
  }
  return nullptr;
}

bool CommandRouter::Execute(UINT id, UINT code) {
  if (IsJobCommand(id)) {
    if (code != CN_MENU && code != CN_ACCELERATOR && code != CN_PLUGIN_FOCUS && code != CN_PLUGIN_CHANGE) return false;
    // These two codes bypass Run, so no pane is asked and CurrentCode does not change.
    if (code == CN_PLUGIN_FOCUS || code == CN_PLUGIN_CHANGE) return job_ && job_->OnCommandCode(id, code);
  } else if (code != CN_MENU && code != CN_ACCELERATOR) {
    return false;
  }
  // A handler may execute another command; putting the outer code back lets the rest of that
  // handler still read its own.
  const UINT outer = code_;
  code_ = code;
  const bool done = Run(id, code);
  code_ = outer;
  return done;
}

bool CommandRouter::Run(UINT id, UINT code) {
  const RoutePane focus = FocusPane();
  const RoutePane routed = RouteCommand(id, focus);
  // A key acts on the pane with the focus: one the route table sends to a pane elsewhere acts on nothing.
  if (routed != RoutePane::None && code == CN_ACCELERATOR && routed != focus && Pane(routed)) return false;
  // A pane that declines the id lets it pass on to the job or the handlers.
  if (ICommandTarget* pane = Pane(routed); pane && pane->OnCommandCode(id, code)) return true;
  if (IsJobCommand(id)) return job_ && job_->OnCommandCode(id, code);
  const Handler* handler = Find(id);
  if (!handler || !handler->run) return false;
  handler->run(id);
  return true;
}

CCmdUI CommandRouter::Update(UINT id, bool fromMenu) {
  CCmdUI ui;
  ui.id = id;
  ui.fromMenu = fromMenu;
  if (ICommandTarget* pane = Pane(RouteCommand(id, FocusPane())); pane && pane->OnUpdateCommand(ui)) return ui;
  if (IsJobCommand(id)) {
    if (job_) job_->OnUpdateCommand(ui);
    return ui;
  }
  if (const Handler* handler = Find(id)) {
    if (handler->update) {
      handler->update(ui);
    } else {
      ui.Enable(true);
    }
  }
  return ui;
}

bool CommandRouter::ExecuteIfEnabled(UINT id, UINT code) {
  CCmdUI ui = Update(id);
  return ui.enabled && !ui.removed && Execute(id, code);
}

void CommandRouter::Clear() {
  handlers_.clear();
  source_ = cd_ = job_ = nullptr;
  focus_ = {};
}

CommandRouter& GetCommandRouter() {
  static CommandRouter router;
  return router;
}
