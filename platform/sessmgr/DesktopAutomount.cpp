#include "DesktopAutomount.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "proc.h"

namespace sessmgr {

namespace {

const char kSchema[] = "org.gnome.desktop.media-handling";
const char kKey[] = "automount";
std::mutex g_mutex;
bool g_held = false;

bool DesktopOffersSwitch() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus && *bus;
}

}  // namespace

bool HoldDesktopAutomount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_held || !DesktopOffersSwitch()) return false;
  std::string value;
  if (proc::RunProgramOutput({"gsettings", "get", kSchema, kKey}, value, 4096) != 0 || value.rfind("true", 0) != 0)
    return false;
  g_held = proc::RunProgram({"gsettings", "set", kSchema, kKey, "false"}) == 0;
  return g_held;
}

void RestoreDesktopAutomount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_held) return;
  proc::RunProgram({"gsettings", "set", kSchema, kKey, "true"});
  g_held = false;
}

}  // namespace sessmgr
