// The transports' opening on a worker: at start the buses are scanned (every drive node opened, which a
// slow drive may hold up) and the transports opened aside, so the window shows at once. Until the opening
// ended, every other thread that needs the buses or the transports waits for it (Buses(), the adapter
// lists, the transports' sends); the window thread asks OpeningUnderWay() first and answers from what is
// known instead.
#pragma once

#include <functional>
#include <string>

namespace aspi {

// Runs open on a worker of its own; a previous opening is waited for first.
void BeginOpeningAside(std::function<void()> open);
// Whether an opening begun so has not ended; never waits.
bool OpeningUnderWay();
// Waits until the opening ended (at once on the opening's own thread or when none was begun).
void AwaitOpening();
// Waits for the opening and lets its worker go (at exit).
void EndOpeningAside();
// At exit, without waiting: when an opening is still under way (a drive node slow to open), its worker is
// let go and runs afterwards itself once the opening ended (closing what it opened); true then. False when
// none is under way: the caller closes what was opened.
bool LetOpeningGo(std::function<void()> afterwards);
// Tests: runs on the opening's worker before the buses are scanned (a slow drive node); empty: none.
void SetScanHook(std::function<void()> hook);
void RunScanHook();
// Tests: runs on a node's own thread of the scan before the node is opened (a node slow to open); empty: none.
void SetNodeOpenHook(std::function<void(const std::string& node)> hook);
void RunNodeOpenHook(const std::string& node);

}  // namespace aspi
