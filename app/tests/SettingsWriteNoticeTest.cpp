// Settings that cannot be saved (the settings folder cannot be made or written) are told to the user in
// the window, in one box for the whole run, whatever number of saves fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "ScopedEnv.h"
#include "TestEnv.h"
#include "registry.h"

namespace {

TEST(SettingsWriteNotice, ASettingsFolderThatCannotBeWrittenIsToldOnce) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // A settings folder of this test's own: the one of the tests before it exists already.
  testsupport::ScopedEnv home("XDG_CONFIG_HOME", testsupport::MakeTempDir("home"));
  const std::string folder = registry::HiveFolder(HKEY_CURRENT_USER);
  ASSERT_FALSE(folder.empty());
  // A file where the settings folder's parent should be: no folder can be made there, not even by root.
  const std::string parent = folder.substr(0, folder.rfind('/'));
  ASSERT_TRUE(testsupport::WriteFile(parent, "not a folder"));

  std::vector<std::string> texts;
  EXPECT_EQ(RunProgramNotingBoxes(texts).exitCode, 0);

  int told = 0;
  for (const std::string& text : texts)
    if (text.find("The settings cannot be saved in the folder \"" + folder + "\"") != std::string::npos) ++told;
  EXPECT_EQ(told, 1) << "the settings saved at start and at exit fail: one box for the run";
}

}  // namespace
