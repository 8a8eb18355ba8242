// The recorder list read with the window answering: the drives are asked on a worker (a drive may take
// its time to answer), and the list is taken on the window thread when they answered. At start the
// window shows at once and fills with the recorders as they come.
#pragma once

#include <QObject>
#include <functional>

// Reads the list on the worker (force: again, as after a new driver assignment) and takes it, then runs
// then. A listing asked while one is under way is read after it, in order.
void ReadRecorderListAside(bool force, std::function<void()> then = {});
// Whether a listing asked so has not been taken yet, or a drive still answers the last one (a drive slow to
// answer is listed when its answer came: the list is read again then).
bool RecorderListPending();
// Waits, saying so in a window with Cancel, while the list is pending and enough (if given) is not yet
// true; false when the user cancelled.
bool AwaitRecorderListSaying(std::function<bool()> enough = {});
// The owner hears every list taken so, for as long as it lives.
void OnRecorderListTaken(QObject* owner, std::function<void()> heard);
// The program's start: the warnings of the transports' opening shown and the list read aside; listed
// runs once it was taken.
void ReadRecordersAtStart(std::function<void()> listed);
