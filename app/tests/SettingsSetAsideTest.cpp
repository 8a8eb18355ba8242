// A settings file the program cannot read (here one beyond the size bound) is set aside at start, and the
// user is told in a box which file it was and where it is now.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "ProgramRun.h"
#include "TestEnv.h"
#include "registry.h"

namespace {

TEST(SettingsSetAside, TheUserIsToldWhichFileAndWhereItIs) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string folder = registry::HiveFolder(HKEY_CURRENT_USER);
  ASSERT_FALSE(folder.empty());
  const std::string hive = folder + "/HKEY_CURRENT_USER.hive";
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  ASSERT_TRUE(testsupport::WriteFile(hive, std::string(9 << 20, 'x')));

  std::vector<std::string> texts;
  EXPECT_EQ(RunProgramNotingBoxes(texts).exitCode, 0);

  const std::string aside = hive + ".damaged";
  EXPECT_EQ(access(aside.c_str(), F_OK), 0) << "the large file was not set aside";
  bool told = false;
  for (const std::string& text : texts) told = told || (text.find(hive) != std::string::npos &&
                                                        text.find(aside) != std::string::npos);
  EXPECT_TRUE(told) << "no box named the file and where it went";
}

}  // namespace
