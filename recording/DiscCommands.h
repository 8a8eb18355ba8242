// The recorder side of the document's disc commands (Make Disc, Disc Info, Erase, Close Session).
#pragma once

// Installs the services the document's disc commands use.
void RegisterDiscCommandServices();
// Whether the first chosen recorder can erase rewritable media (write modes bit 31), as last learnt: the
// drive is asked on a worker (false until it has answered), so the window thread never waits for it, and
// only for a recorder not asked yet or after its disc changed.
bool FirstRecorderCanErase();
// Waits until the drive has answered the question under way.
void WaitForFirstRecorderAnswer();
// A disc came or went (or was written): the next question asks the drive again.
void FirstRecorderDiscChanged();
// The recorder list was dropped: what was learnt of its first recorder goes with it.
void ForgetFirstRecorderAnswer();
