// A plug-in library beside the program that cannot be loaded is named to the user in the window, once a run,
// with the reason; the project types of the others stay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlugMgr.h"
#include "ProgramRun.h"
#include "TestEnv.h"

namespace {

int BoxesNaming(const std::vector<std::string>& boxes, const std::string& text) {
  int count = 0;
  for (const std::string& box : boxes) count += box.find(text) != std::string::npos;
  return count;
}

TEST(PluginNotice, APluginLeftUnloadedIsNamedInTheWindowOnceARun) {
  testsupport::FreshConfig();
  StartOnADataDisc();
  const std::string folder = testsupport::MakeTempDir("plugins");
  const std::string broken = folder + "/Broken.Q9L";
  ASSERT_TRUE(testsupport::WriteFile(broken, "not a library at all"));
  SetPluginFolder(folder);
  for (int run = 0; run < 2; ++run) {
    std::vector<std::string> boxes;
    const ProgramRun ran = RunProgramNotingBoxesThen(boxes, [] {});
    EXPECT_TRUE(ran.acted);
    EXPECT_EQ(BoxesNaming(boxes, broken), 1) << "run " << run << (boxes.empty() ? ": no box" : ": " + boxes.front());
  }
  SetPluginFolder("");
}

}  // namespace
