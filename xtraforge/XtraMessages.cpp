/*
 * Hands each message to the installed hook or, with none, to the first outlet that fits: a
 * function the running program exports, stderr, or a Qt warning box. The hook is the only shared
 * state, and g_mutex guards it.
 */
#include "XtraMessages.h"

#include <dlfcn.h>

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <mutex>

#include "ResStrings.h"
#include "XtraStrings.h"

namespace xtra {

namespace {
std::mutex g_mutex;
MessageHook g_hook;

void DefaultMessage(const std::string& text) {
  // In a program with a message service (tessaro) the box goes there, so a run without a person answers it.
  using HostMessageBox = int (*)(const char*, const char*, unsigned);
  if (auto host = reinterpret_cast<HostMessageBox>(dlsym(RTLD_DEFAULT, "Q9_HostMessageBox"))) {
    host(text.c_str(), LoadResString(IDS_CAPTION).c_str(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  // The cast also gives null when no application object exists; a message box needs a full
  // QApplication.
  if (!qobject_cast<QApplication*>(app)) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  auto show = [text] { QMessageBox::warning(nullptr, QString::fromStdString(LoadResString(IDS_CAPTION)), QString::fromStdString(text)); };
  // A blocking queued call to the caller's own thread would deadlock, so the GUI thread shows the
  // box directly.
  if (QThread::currentThread() == app->thread())
    show();
  else
    QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}
}  // namespace

void SetMessageHook(MessageHook hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hook = std::move(hook);
}

void ShowMessage(const std::string& text) {
  MessageHook hook;
  {
    // Only the copy is made under the lock, so a hook may itself call SetMessageHook or
    // ShowMessage.
    std::lock_guard<std::mutex> lock(g_mutex);
    hook = g_hook;
  }
  if (hook)
    hook(text);
  else
    DefaultMessage(text);
}

}  // namespace xtra
