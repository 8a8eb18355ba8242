// The start-up splash. The splash window lives on the GUI thread; what ran on a thread of its own keeps
// its timing: the splash stays at least the given time from its appearance unless the user dismissed it
// with a key or a mouse button (that first key or click is swallowed), and it is closed at the first
// WaitSplash after that.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "wintypes.h"

class CSplashWnd;
class QEvent;
class QWidget;

class SplashThread {
 public:
  // Shows the splash over the desktop and takes the start time; false when no splash could be made.
  static bool Start();
  static bool IsRunning();
  // The window brought to the front when the splash closes.
  static void SetOwner(QWidget* window);
  // Keeps the splash above the window (and makes it the owner).
  static void SetParent(QWidget* window);
  // Centres the splash over the window (or the screen), kept inside the work area.
  static void CenterSplash(QWidget* window);
  // Milliseconds since the splash appeared.
  static qint64 ElapsedMs();
};

void EnableSplash(BOOL enable);
// The splash window: null when disabled, the existing one when shown, else a new one (null on failure).
CSplashWnd* ShowSplash(QWidget* parent);
// True (and the splash is dismissed) for the first key or mouse-button event while the splash is up.
BOOL SplashFilterMessage(const QEvent* event);
// Waits the rest of `ms` since the splash appeared, then closes it. Input that arrived before the wait
// is seen first; the first key or click, before or during the wait, ends it at once.
void WaitSplash(int ms);
// Ends the splash's wait at once, as a key would, taking no input (the program is asked to close).
void EndSplashWait();
void CloseSplashNow();

// The wait of WaitSplash.
int SplashWaitMs(qint64 elapsedMs, bool dismissed, int ms);
// Where the splash goes: centred on `reference`, kept inside `bounds`.
QPoint CenterSplashPosition(const QRect& reference, const QRect& bounds, const QSize& splash);
