// The source browser's surroundings in a test: HOME set to the given folder, a mount table holding the root
// file system (and any further lines given), and no last folder kept; the browser's settings put back after.
#pragma once

#include <fstream>
#include <string>

#include "AppSettings.h"
#include "MountTable.h"
#include "ScopedEnv.h"
#include "TestEnv.h"

namespace panetest {

inline void UseBrowserHome(testsupport::ScopedEnv& env, const std::string& home, const std::string& moreMounts = "") {
  env.Set("HOME", home);
  const std::string table = testsupport::MakeTempDir("mounts") + "/mountinfo";
  std::ofstream(table) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n" << moreMounts;
  SetSourceMountTable(table);
  GetAppSettings().m_lastFolder.clear();
}

// Keeps the settings a source browser and the main view write (view, last folder, splitters, whether the
// project window takes the browser's room) and puts them back, so what one test chose is not the next test's
// start.
class KeptBrowserSettings {
 public:
  KeptBrowserSettings()
      : view_(GetAppSettings().m_sourceView),
        lastFolder_(GetAppSettings().m_lastFolder),
        splitter_(GetAppSettings().m_sourceSplitter),
        mainSplitter_(GetAppSettings().m_mainSplitter),
        destMaximized_(GetAppSettings().m_destMaximized) {}
  ~KeptBrowserSettings() {
    GetAppSettings().m_sourceView = view_;
    GetAppSettings().m_lastFolder = lastFolder_;
    GetAppSettings().m_sourceSplitter = splitter_;
    GetAppSettings().m_mainSplitter = mainSplitter_;
    GetAppSettings().m_destMaximized = destMaximized_;
  }
  KeptBrowserSettings(const KeptBrowserSettings&) = delete;
  KeptBrowserSettings& operator=(const KeptBrowserSettings&) = delete;

 private:
  decltype(GetAppSettings().m_sourceView) view_;
  decltype(GetAppSettings().m_lastFolder) lastFolder_;
  decltype(GetAppSettings().m_sourceSplitter) splitter_;
  decltype(GetAppSettings().m_mainSplitter) mainSplitter_;
  decltype(GetAppSettings().m_destMaximized) destMaximized_;
};

}  // namespace panetest
