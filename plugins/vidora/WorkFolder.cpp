/*
 * Finds the private folder for a chosen one by trying a folder already known for it, then the host
 * program's, then one made for this process; the two name functions hand over to the same lookups.
 */
#include "WorkFolder.h"

#include <dlfcn.h>

#include "RunFolder.h"

namespace vidora {

namespace {

// The program's own folder, when the plug-in runs in the program: taken into the plug-in's lookups.
bool FromHost(const std::string& chosen) {
  using HostFolder = int (*)(const char*, char*, unsigned, char*, unsigned);
  // Looked up at run time, so null when no loaded module exports it; the caller then goes on to
  // the process's own folder.
  const auto host = reinterpret_cast<HostFolder>(dlsym(RTLD_DEFAULT, "Q9_HostPrivateTempFolder"));
  char name[4096], real[4096];
  if (!host || !host(chosen.c_str(), name, sizeof name, real, sizeof real)) return false;
  privdir::AdoptRunFolder(chosen, name, real);
  return true;
}

}  // namespace

std::string PrivateWorkFolder(const std::string& chosen) {
  if (chosen.empty()) return {};
  std::string folder = privdir::KnownRunFolder(chosen);
  if (folder.empty() && FromHost(chosen)) folder = privdir::KnownRunFolder(chosen);
  return folder.empty() ? privdir::ProcessRunFolder(chosen, "vidora-") : folder;
}

std::string ShownWorkNames(const std::string& text) { return privdir::ShownRunNames(text); }

std::string OpenedWorkName(const std::string& name) { return privdir::OpenedRunName(name); }

}  // namespace vidora
