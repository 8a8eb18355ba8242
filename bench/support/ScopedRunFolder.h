// The settings, runtime and temporary files of a bench run live in a folder of their own, never in the
// user's settings (a run may switch checks off). The folder is one the run makes itself under a new name
// (privdir::RunFolder: mode 0700, this user's own), never one found at a name, and it goes with the object.
#pragma once

#include <string>

#include "RunFolder.h"  // privdir::RunFolder

class ScopedRunFolder {
 public:
  // Makes "<parent>/<tool>-XXXXXX"; parent empty: the system's temporary folder ($TMPDIR, else /tmp).
  // Path() is empty when it cannot be made.
  explicit ScopedRunFolder(const char* tool, const std::string& parent = std::string());
  // Empties and removes the folder through its descriptor.
  ~ScopedRunFolder();
  ScopedRunFolder(const ScopedRunFolder&) = delete;
  ScopedRunFolder& operator=(const ScopedRunFolder&) = delete;
  // The folder's absolute name.
  const std::string& Path() const { return path_; }
  // Points XDG_CONFIG_HOME, XDG_CONFIG_DIRS, XDG_RUNTIME_DIR and TMPDIR at the folder; false when none was made.
  bool Use() const;

 private:
  privdir::RunFolder folder_;
  std::string path_;
};
