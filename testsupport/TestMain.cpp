// main() of the plain test programs: a scratch folder per process, removed at the end; a child role when
// the program was started for one (ChildRoles.h).
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "ChildRoles.h"
#include "TestEnv.h"

int main(int argc, char** argv) {
  int roleExit = 0;
  if (testsupport::RunChildRole(argc, argv, &roleExit)) return roleExit;
  testing::InitGoogleTest(&argc, argv);
  testsupport::FreshConfig();
  testsupport::FreshConfigForEachTest();
  setenv("LC_ALL", "C", 0);
  int rc = RUN_ALL_TESTS();
  if (!std::getenv("TESSARO_KEEP_TEST_DIRS")) {
    std::error_code ec;
    std::filesystem::remove_all(testsupport::ScratchDir(), ec);
  }
  return rc;
}
