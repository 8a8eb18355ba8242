// main() of the window test programs: as the plain one, with a QApplication on the offscreen platform.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "ChildRoles.h"
#include "TestEnv.h"

int main(int argc, char** argv) {
  int roleExit = 0;
  if (testsupport::RunChildRole(argc, argv, &roleExit)) return roleExit;
  testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testsupport::FreshConfig();
  testsupport::FreshConfigForEachTest();
  QApplication app(argc, argv);
  int rc = RUN_ALL_TESTS();
  if (!std::getenv("TESSARO_KEEP_TEST_DIRS")) {
    std::error_code ec;
    std::filesystem::remove_all(testsupport::ScratchDir(), ec);
  }
  return rc;
}
