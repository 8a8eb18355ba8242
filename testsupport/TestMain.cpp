// main() of the plain test programs: a scratch folder per process, removed at the end.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "TestEnv.h"

int main(int argc, char** argv) {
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
