// The source browser's surroundings in a test: HOME set to the given folder, a mount table holding the root
// file system (and any further lines given), and no last folder kept.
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

}  // namespace panetest
