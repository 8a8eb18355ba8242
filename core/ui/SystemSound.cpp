#include "SystemSound.h"

#include <QApplication>
#include <mutex>

namespace {
std::mutex g_soundLock;
SystemSoundPlayer g_player;
}  // namespace

void SetSystemSoundPlayer(SystemSoundPlayer player) {
  std::lock_guard<std::mutex> guard(g_soundLock);
  g_player = std::move(player);
}

void PlaySystemSound(const std::string& alias) {
  SystemSoundPlayer player;
  {
    std::lock_guard<std::mutex> guard(g_soundLock);
    player = g_player;
  }
  if (player) {
    player(alias);
  } else if (qApp) {
    QApplication::beep();
  }
}
