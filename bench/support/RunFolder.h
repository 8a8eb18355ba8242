// The settings, runtime and temporary files of a bench run live in a folder of their own, never in the
// user's settings (a run may switch checks off).
#pragma once

#include <string>

// Makes folder (created 0700 when missing) absolute and points XDG_CONFIG_HOME, XDG_CONFIG_DIRS,
// XDG_RUNTIME_DIR and TMPDIR at it. Empty when it cannot be used; else the absolute name.
std::string UseRunFolder(const std::string& folder);

// A fresh folder below the system's temporary folder for the run, removed again when the object goes.
class ScopedRunFolder {
 public:
  explicit ScopedRunFolder(const char* tool);
  ~ScopedRunFolder();
  ScopedRunFolder(const ScopedRunFolder&) = delete;
  ScopedRunFolder& operator=(const ScopedRunFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
