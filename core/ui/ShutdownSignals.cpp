#include "ShutdownSignals.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRetryMs = 100;
int g_pipe[2] = {-1, -1};

extern "C" void OnShutdownSignal(int signal) {
  const int saved = errno;
  const char byte = char(signal);
  if (g_pipe[1] >= 0) (void)!write(g_pipe[1], &byte, 1);  // a full pipe already holds a request
  errno = saved;
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

ShutdownSignals::ShutdownSignals(std::function<bool()> close, QObject* parent)
    : QObject(parent), close_(std::move(close)) {
  if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &ShutdownSignals::OnSignal);
  retry_ = new QTimer(this);
  retry_->setSingleShot(true);
  retry_->setInterval(kRetryMs);
  connect(retry_, &QTimer::timeout, this, &ShutdownSignals::TryClose);
  SetHandler(OnShutdownSignal);
}

ShutdownSignals::~ShutdownSignals() {
  if (!notifier_) return;
  SetHandler(SIG_DFL);
  delete notifier_;  // before its descriptor goes
  notifier_ = nullptr;
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void ShutdownSignals::OnSignal() {
  char buffer[64];
  while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
  }
  TryClose();
}

void ShutdownSignals::TryClose() {
  if (close_ && !close_()) retry_->start();
}
