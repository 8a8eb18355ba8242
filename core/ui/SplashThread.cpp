#include "SplashThread.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "CSplashWnd.h"

namespace {

// Swallows the first key or mouse button of the application while the splash is up, and closes the
// splash when a dialog comes up: no dialog sits behind it.
class SplashEventFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && IsDialog(watched)) {
      CloseSplashNow();
      return false;
    }
    return SplashFilterMessage(event);
  }

 private:
  static bool IsDialog(QObject* watched) {
    auto* dialog = qobject_cast<QDialog*>(watched);
    return dialog && dialog->isWindow();
  }
};

bool g_enabled = true;
QPointer<CSplashWnd> g_splash;
bool g_running = false;
QElapsedTimer g_start;
SplashEventFilter* g_filter = nullptr;
QPointer<QEventLoop> g_waitLoop;  // the wait of WaitSplash while it runs

void StopFilter() {
  if (g_filter) {
    if (qApp) qApp->removeEventFilter(g_filter);
    g_filter->deleteLater();  // the filter may be the caller
    g_filter = nullptr;
  }
}

}  // namespace

void EnableSplash(BOOL enable) { g_enabled = enable != FALSE; }

CSplashWnd* ShowSplash(QWidget* parent) {
  if (!g_enabled) return nullptr;
  if (g_splash) return g_splash;
  auto* splash = new CSplashWnd;
  if (!splash->Create(parent)) {
    delete splash;
    return nullptr;
  }
  splash->repaint();
  g_splash = splash;
  return splash;
}

BOOL SplashFilterMessage(const QEvent* event) {
  if (!g_splash || g_splash->IsDismissed() || !event) return FALSE;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
      g_splash->SetDismissed();
      if (g_waitLoop) g_waitLoop->quit();
      return TRUE;
    default:
      return FALSE;
  }
}

int SplashWaitMs(qint64 elapsedMs, bool dismissed, int ms) {
  if (dismissed || elapsedMs >= ms) return 1;
  return int(ms - elapsedMs);
}

void EndSplashWait() {
  if (g_splash) g_splash->SetDismissed();
  if (g_waitLoop) g_waitLoop->quit();
}

void CloseSplashNow() {
  QPointer<CSplashWnd> splash = g_splash;
  g_splash = nullptr;
  g_running = false;
  StopFilter();
  if (splash) splash->Hide();
}

void WaitSplash(int ms) {
  if (!g_running) return;
  // A key or click that came while the start-up kept the loop busy is seen first, so it cuts the wait.
  if (g_splash) QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (g_splash && !g_splash->IsDismissed()) {
    const int wait = SplashWaitMs(g_start.elapsed(), false, ms);
    QEventLoop loop;
    g_waitLoop = &loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    QObject::connect(g_splash, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::AllEvents);  // the filter ends the wait at the first key or click
    g_waitLoop = nullptr;
  }
  CloseSplashNow();
}

bool SplashThread::Start() {
  CSplashWnd* splash = ShowSplash(nullptr);
  if (!splash) return false;
  g_running = true;
  g_start.start();
  if (!g_filter && qApp) {
    g_filter = new SplashEventFilter;
    qApp->installEventFilter(g_filter);
  }
  // The splash may also go away by itself (closed by the window system): the splash is then over.
  QObject::connect(splash, &QObject::destroyed, [] {
    g_running = false;
    StopFilter();
  });
  return true;
}

bool SplashThread::IsRunning() { return g_running; }

qint64 SplashThread::ElapsedMs() { return g_start.isValid() ? g_start.elapsed() : 0; }

void SplashThread::SetOwner(QWidget* window) {
  if (g_splash) g_splash->m_owner = window;
}

void SplashThread::SetParent(QWidget* window) {
  if (!g_splash) return;
  const QPoint at = g_splash->pos();
  g_splash->setParent(window, g_splash->windowFlags());  // stays a window of its own above `window`
  g_splash->move(at);
  g_splash->show();
  g_splash->m_owner = window;
}

QPoint CenterSplashPosition(const QRect& reference, const QRect& bounds, const QSize& splash) {
  int x = reference.left() + reference.width() / 2 - splash.width() / 2;
  if (x < bounds.left()) {
    x = bounds.left();
  } else if (x + splash.width() > bounds.left() + bounds.width()) {
    x = bounds.left() + bounds.width() - splash.width();
  }
  int y = reference.top() + reference.height() / 2 - splash.height() / 2;
  if (y < bounds.top()) {
    y = bounds.top();
  } else if (y + splash.height() > bounds.top() + bounds.height()) {
    y = bounds.top() + bounds.height() - splash.height();
  }
  return QPoint(x, y);
}

void SplashThread::CenterSplash(QWidget* window) {
  if (!g_splash) return;
  QRect reference, bounds;
  if (window && window->isVisible() && !window->isMinimized()) {
    reference = window->frameGeometry();
    QScreen* screen = window->screen();
    bounds = screen ? screen->availableGeometry() : reference;
  } else {
    QScreen* screen = QGuiApplication::primaryScreen();
    bounds = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    reference = bounds;
  }
  g_splash->move(CenterSplashPosition(reference, bounds, g_splash->size()));
  g_splash->raise();
}
